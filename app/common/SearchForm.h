// The incremental search windows: one register table in a read-only grid ordered by one
// of its indexes; every change of the search text moves the table to the first record
// whose key is at or after the text. Each member is a TSearchSpec and a form class that
// passes it; the window writes nothing, and it gives the table's index back when it
// closes.
#pragma once

#include "UiForms.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
struct TColumn;
class TDataSource;
class TQvlTable;
namespace Ui {
class TSearchFormUi;
}

// The background of a grid column besides the key column's tooltip colour.
enum class TColumnShade { None, SkyBlue, MoneyGreen };

// One column of a search grid: field, title, width in pixels, text and title centred.
struct TSearchColumn {
  std::string_view Field;
  const char* Title;
  int Width;
  bool Centred = false;
  TColumnShade Shade = TColumnShade::None;
};

// What every search window of one register shares.
struct TSearchRegister {
  std::string_view ShortName;         // the table component's short name ("In_Szamla")
  const char* CaptionBegin;           // "Bejövő számla adatok keresése"
  const char* CountCaption;           // Label2; empty: no count is shown
  const char* ErrorTitle;             // the title of the search error's box
  const char* HintWord;               // the grid hint's word for the record ("Számla")
  std::string_view RecordView;        // the form a double-click shows
  std::vector<TSearchColumn> Columns; // the base list of the grid
};

// What sets a window apart from the family's usual behaviour.
struct TSearchFlags {
  bool ViewButton = false;       // a "Megtekint" button that shows the record view
  bool RefreshOnly = false;      // the navigator shows its refresh button alone
  bool KeepBetweenShows = false; // no show or close work: text and index stay
  // Showing keeps the filtered flag and switches filtering off (the filter text stays);
  // closing puts the flag back.
  bool FilterOffWhileShown = false;
};

// One member.
struct TSearchSpec {
  std::string_view FormId;
  const TSearchRegister* Register;
  std::string_view Index; // set on the table while the window shows
  const char* KeyWords;   // the caption's part between "/" and " alapján/:"
  const char* Label1;
  int MaxLength; // of Edit1
  // The grid: Leading columns (empty: the index's key column alone), then the
  // register's other columns from RestFrom on (empty: all of them). A column named in
  // Columns is taken from there before the register's list: keys the base list lacks and
  // widths of the member's own.
  std::vector<std::string_view> Leading = {};
  std::string_view RestFrom = {};
  std::vector<TSearchColumn> Columns = {};
  std::string_view KeyColumn = {}; // the index's column when it is named otherwise
  // Texts the register's would give otherwise.
  const char* CountCaption = nullptr;
  const char* ErrorTitle = nullptr;
  const char* Caption = nullptr;
  const char* EditHint = nullptr;
  const char* GridHint = nullptr;
  const char* ViewHint = nullptr;
  TSearchFlags Flags = {};
};

// The member's window caption: the register's beginning, " /", the key words, " alapján/:".
QString SearchCaption(const TSearchSpec& spec);
// The member's grid columns in order, the key column first.
std::vector<TColumn> SearchColumns(const TSearchSpec& spec);
QString SearchCountCaption(const TSearchSpec& spec);
QString SearchErrorTitle(const TSearchSpec& spec);

// The data module's table component and data source of a short name ("In_Szamla");
// throws Exception for a name the data module does not have.
TQvlTable& TableOf(std::string_view shortName);
TDataSource& DataSourceOf(std::string_view shortName);

// One search step of the search windows and the finders: the table's index := index, then
// the table moves to the first record whose key is at or after text (the last record when
// none is). A failure of the engine or a text the key field cannot take shows
// "Hiba történt !!!" titled errorTitle and leaves the table where it was; anything else
// goes on to the caller.
void SearchNearest(TQvlTable& table, std::string_view index, const QString& text,
                   const QString& errorTitle);

class TSearchForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TSearchForm(const TSearchSpec& spec);
  ~TSearchForm() override;

  const TSearchSpec& Spec() const { return FSpec; }
  // The index the table had when the window was last shown.
  const std::string& SavedIndexName() const { return FSavedIndexName; }

protected:
  void FormShow() override;
  void FormClose() override;

private:
  TQvlTable& Table() const;
  void Bind();
  void Edit1Change();
  void ShowRecordView();
  void ShowCount();

  const TSearchSpec& FSpec;
  std::unique_ptr<Ui::TSearchFormUi> FUi;
  std::string FSavedIndexName;
  bool FSavedFiltered = false;
  bool FBound = false;
};
