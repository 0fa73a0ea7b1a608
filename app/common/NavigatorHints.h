#pragma once

class TDBNavigator;

// Gives every button of a navigator the program's hint, "short|long": "Első rekord|Első
// rekord !", "Előző rekord|…", …, "Tárol|Tárol !", "Elvet|Elvet !", "Frissítés|Frissítés !".
// The hidden buttons get theirs too, so a form may show more buttons later. A form whose
// button says something else sets that hint afterwards.
void SetNavigatorHints(TDBNavigator& navigator);
