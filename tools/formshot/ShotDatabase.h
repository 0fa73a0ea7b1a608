// A fresh program database in a temporary directory for the shots of forms on data: the
// data module on it is the program's one (DataModule2()) until the application ends.
#pragma once

class TDataModule2;

// Made at the first call; its tables stay closed (the main window opens them itself).
TDataModule2& ShotDataModule();
