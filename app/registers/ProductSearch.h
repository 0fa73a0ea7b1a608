// The product search of the warehouse forms (goods in, goods out and the cancellation
// picker): the product table in a read-only grid, searched incrementally by name or by
// maker, and the choice of one product, which holds the product row in edit mode (the
// engine's record lock) until the form stores, discards or closes. While a product is
// chosen the search controls and the filter button are off, so the row cannot move.
#pragma once

#include <QString>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDBGrid;
class TQvlTable;

class TProductSearch {
public:
  // The controls, named as on every warehouse form.
  struct TControls {
    QLabel* Label2;                            // the product table's record count
    QRadioButton* RadioButton1;                // "Megnevezés"
    QRadioButton* RadioButton3;                // "Gyártó"
    QLineEdit* Edit1;                          // name key, at most 30 characters
    QLineEdit* Edit2;                          // maker key, at most 15 characters
    QToolButton* SpeedButton1;                 // the product filter builder
    TDBGrid* DBGrid1;                          // the products
    QPushButton* BitBtn4;                      // choose
    QLineEdit *Edit6, *Edit9, *Edit7, *Edit12; // the chosen name, type, maker, stock
  };
  struct TOptions {
    QString ErrorTitle; // of a search error: "Termék keresés:", "Alkatrész keresés:"
    QString GridHint;
    QString ChooseHint;
    int MakerWidth = 150; // grid column GYARTO
    int OtherWidth = 200; // grid column EGYEB
    // Each search sets the index it needs and then gives the table's index back.
    bool KeepIndex = false;
  };

  TProductSearch(const TControls& controls, const TOptions& options);

  static TQvlTable& Product();

  // Label2 := the product table's record count.
  void ShowCount();
  // "Megnevezés" checked with its key edit emptied and highlighted, the maker's emptied
  // and off; the chosen product's edits emptied; index "MEGNEV", first record; the search
  // controls on, and the choose button only when there is a product.
  void Reset();
  // Puts the current product into edit mode (a No at the retry question: false, nothing
  // else happens), shows it and turns the search controls off.
  bool Choose();
  // Ends a chosen product's edit mode and turns the search controls on again.
  void Release();
  bool Chosen() const { return FChosen; }

private:
  void SearchBy(bool byName);
  void Search(const char* index, const QString& text);
  void EnableSearch(bool enabled);

  TControls FC;
  TOptions FOptions;
  bool FChosen = false;
};
