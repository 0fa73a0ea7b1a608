// What the stock views (TForm165, TForm166/TForm167, TForm134, TForm135) share: the
// product and movement tables, the movement link, the date range of the movements, the
// type of a movement told from its document numbers, and the texts of their messages.
#pragma once

#include <QString>

#include <optional>
#include <string>

class TMaskEdit;
class TQvlTable;

// The data module's product table (Termek) and stock movement table (Rakt_mozg).
TQvlTable& ProductTable();
TQvlTable& MovementTable();

// While a view shows, Rakt_mozg is the product table's detail on MEGNEV: it holds only the
// current product's movements and follows the product. Link keeps what the view may change
// on Rakt_mozg (the filter text and flag, and the index when keepIndex) and sets the link;
// Unlink removes the link and puts the kept values back. A link not unlinked is removed by
// the destructor.
class TMovementLink {
public:
  explicit TMovementLink(bool keepIndex) : FKeepIndex(keepIndex) {}
  ~TMovementLink();
  TMovementLink(const TMovementLink&) = delete;
  TMovementLink& operator=(const TMovementLink&) = delete;

  // Keeps the filter (and the index) as they are now, before the link is set.
  void Keep();
  void Link();
  void Unlink();

private:
  bool FKeepIndex;
  struct TKept {
    std::string IndexName, Filter;
    bool Filtered = false;
  };
  std::optional<TKept> FKept;
  bool FLinked = false;
};

// The filter of the movements dated from..to, both included, the dates trimmed and
// compared as text: "DAT" >= '2015.01.01' and "DAT" <= '2015.01.31'.
std::string DateRangeFilter(const QString& from, const QString& to);
// Sets the date range of from and to on Rakt_mozg and switches it on. When either date
// is not typed at all, tells the user and leaves the filter as it was (false).
bool ApplyDateRange(const TMaskEdit& from, const TMaskEdit& to);

// A movement's type as its document numbers tell it: a goods-in document number alone,
// a goods-out document number alone, or neither rule (both or none).
enum class TMovementType { GoodsIn, GoodsOut, Unknown };
TMovementType MovementTypeOf(const QString& goodsInNumber, const QString& goodsOutNumber);
// The type of Rakt_mozg's current row.
TMovementType CurrentMovementType();

// A field of table's current row as text; a boolean reads "Igen" or "Nem".
QString FieldText(TQvlTable& table, const char* field);

namespace StockTexts {
inline constexpr const char* Attention = "Figyelem:";
inline constexpr const char* Error = "Hiba történt:";
inline constexpr const char* RangeRequired = "A kezdő és a záró időszak megadása kötelező !!!";
inline constexpr const char* UnknownType =
    "A bizonylatok alapján nem állapítható meg a mozgás típusa !!!";
inline constexpr const char* NoMovement = "Nincs az aktuális terméknek raktári mozgás tétele !!!";
inline constexpr const char* DateMask = "9999.99.99;1;_";
} // namespace StockTexts
