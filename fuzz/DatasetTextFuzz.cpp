// Any bytes as the texts the dataset framework reads from outside: an SQL text with
// parameter markers, numbers, dates and times in the user's format, string lists, and
// variants converting such texts. Every reader must answer or raise its conversion
// error, never crash or hang; a parsed text is checked against what it was made of.
#include "Classes.h"
#include "DbParams.h"
#include "SysConvert.h"
#include "Variants.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

template <class F> void Quietly(F&& f) {
  try {
    f();
  } catch (const Exception&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  TParams params;
  const std::string parsed = params.ParseSQL(text, true);
  // Markers only shrink: every marker of at least two characters becomes one '?'.
  if (parsed.size() > text.size()) std::abort();
  for (int i = 0; i < params.Count(); ++i)
    if (params.FindParam(params.Items(i)->Name()) != params.Items(i)) std::abort();

  Quietly([&] { StrToInt64(text); });
  Quietly([&] { StrToFloat(text); });
  Quietly([&] { DateTimeToStr(StrToDateTime(text)); });
  Quietly([&] { StrToTime(text); });

  TStringList list;
  list.SetCommaText(text);
  TStringList again;
  again.SetCommaText(list.CommaText());
  if (!again.Equals(list)) std::abort();
  list.SetText(text);

  const Variant value(text);
  Quietly([&] { value.AsInt64(); });
  Quietly([&] { value.AsDouble(); });
  Quietly([&] { value.AsBoolean(); });
  Quietly([&] { value.AsDateTime(); });
  Quietly([&] { Format(text, {"a", 1}); });
  return 0;
}
