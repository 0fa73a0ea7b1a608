// The program database of the shots that show forms on data: a fresh empty one in a
// temporary directory, its data module open and set as the program's, closed with the
// application.
#pragma once

class TDataModule2;

TDataModule2& ShotDataModule();
