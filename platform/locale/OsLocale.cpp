#include "OsLocale.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Windows locale ids in ascending order, which is the order the locales are enumerated
// in: look-ups by language name take the first match (German is de_DE, not de_AT).
constexpr TOsLocaleInfo GLocales[] = {
    {0x0401, "Arabic", "ar_SA", 1256},
    {0x0402, "Bulgarian", "bg_BG", 1251},
    {0x0403, "Catalan", "ca_ES", 1252},
    {0x0404, "Chinese", "zh_TW", 950},
    {0x0405, "Czech", "cs_CZ", 1250},
    {0x0406, "Danish", "da_DK", 1252},
    {0x0407, "German", "de_DE", 1252},
    {0x0408, "Greek", "el_GR", 1253},
    {0x0409, "English", "en_US", 1252},
    {0x040A, "Spanish", "es_ES@collation=traditional", 1252},
    {0x040B, "Finnish", "fi_FI", 1252},
    {0x040C, "French", "fr_FR", 1252},
    {0x040D, "Hebrew", "he_IL", 1255},
    {0x040E, "Hungarian", "hu_HU", 1250},
    {0x040F, "Icelandic", "is_IS", 1252},
    {0x0410, "Italian", "it_IT", 1252},
    {0x0411, "Japanese", "ja_JP", 932},
    {0x0412, "Korean", "ko_KR", 949},
    {0x0413, "Dutch", "nl_NL", 1252},
    {0x0414, "Norwegian", "nb_NO", 1252},
    {0x0415, "Polish", "pl_PL", 1250},
    {0x0416, "Portuguese", "pt_BR", 1252},
    {0x0417, "Romansh", "rm_CH", 1252},
    {0x0418, "Romanian", "ro_RO", 1250},
    {0x0419, "Russian", "ru_RU", 1251},
    {0x041A, "Croatian", "hr_HR", 1250},
    {0x041B, "Slovak", "sk_SK", 1250},
    {0x041C, "Albanian", "sq_AL", 1250},
    {0x041D, "Swedish", "sv_SE", 1252},
    {0x041E, "Thai", "th_TH", 874},
    {0x041F, "Turkish", "tr_TR", 1254},
    {0x0422, "Ukrainian", "uk_UA", 1251},
    {0x0423, "Belarusian", "be_BY", 1251},
    {0x0424, "Slovenian", "sl_SI", 1250},
    {0x0425, "Estonian", "et_EE", 1257},
    {0x0426, "Latvian", "lv_LV", 1257},
    {0x0427, "Lithuanian", "lt_LT", 1257},
    {0x042D, "Basque", "eu_ES", 1252},
    {0x042F, "Macedonian", "mk_MK", 1251},
    {0x0438, "Faroese", "fo_FO", 1252},
    {0x043A, "Maltese", "mt_MT", 0},
    {0x043B, "Sami", "se_NO", 1252},
    {0x0452, "Welsh", "cy_GB", 1252},
    {0x0456, "Galician", "gl_ES", 1252},
    {0x0462, "Frisian", "fy_NL", 1252},
    {0x046E, "Luxembourgish", "lb_LU", 1252},
    {0x0491, "Scottish Gaelic", "gd_GB", 1252},
    {0x0804, "Chinese", "zh_CN", 936},
    {0x0807, "German", "de_CH", 1252},
    {0x0809, "English", "en_GB", 1252},
    {0x080A, "Spanish", "es_MX", 1252},
    {0x080C, "French", "fr_BE", 1252},
    {0x0810, "Italian", "it_CH", 1252},
    {0x0813, "Dutch", "nl_BE", 1252},
    {0x0814, "Norwegian", "nn_NO", 1252},
    {0x0816, "Portuguese", "pt_PT", 1252},
    {0x081A, "Serbian", "sr_Latn_RS", 1250},
    {0x081D, "Swedish", "sv_FI", 1252},
    {0x083C, "Irish", "ga_IE", 1252},
    {0x0C07, "German", "de_AT", 1252},
    {0x0C09, "English", "en_AU", 1252},
    {0x0C0A, "Spanish", "es_ES", 1252},
    {0x0C0C, "French", "fr_CA", 1252},
    {0x0C1A, "Serbian", "sr_Cyrl_RS", 1251},
    {0x1007, "German", "de_LU", 1252},
    {0x1009, "English", "en_CA", 1252},
    {0x100C, "French", "fr_CH", 1252},
    {0x101A, "Croatian", "hr_BA", 1250},
    {0x1407, "German", "de_LI", 1252},
    {0x140C, "French", "fr_LU", 1252},
    {0x141A, "Bosnian", "bs_Latn_BA", 1250},
    {0x1809, "English", "en_IE", 1252},
    {0x180C, "French", "fr_MC", 1252},
    {0x201A, "Bosnian", "bs_Cyrl_BA", 1251},
    {0x241A, "Serbian", "sr_Latn_RS", 1250},
    {0x281A, "Serbian", "sr_Cyrl_RS", 1251},
    {0x2C1A, "Serbian", "sr_Latn_ME", 1250},
    {0x301A, "Serbian", "sr_Cyrl_ME", 1251},
};

const TOsLocaleInfo& KnownLocale(uint32_t localeId) {
  const TOsLocaleInfo* info = OsFindLocale(localeId);
  if (info == nullptr) throw EOsLocaleError("The parameter is incorrect.");
  return *info;
}

// The system's word sort: hyphens and apostrophes do not count at the first level, so
// "co-op" and "coop" sort together (after "cook") and "can't" after "cane"; they only break
// ties, like an accent. Spaces and all other punctuation keep their weight ("Kovács
// Zoltán" before "Kovácsné"), which rules out ICU's shifted mode (it would drop them too).
// The locale's own tailoring gets these two characters appended as primary-ignorable
// characters with a secondary weight.
constexpr char16_t WordSortRules[] = u"&[last primary ignorable]<<'-'<<''";

UCollator* OpenWordSortCollator(const char* icuName) {
  UErrorCode err = U_ZERO_ERROR;
  UCollator* base = ucol_open(icuName, &err);
  if (U_FAILURE(err))
    throw EOsLocaleError(std::string("Collation is not available: ") + u_errorName(err));
  int32_t length = 0;
  const UChar* own = ucol_getRules(base, &length);
  std::u16string rules(reinterpret_cast<const char16_t*>(own), static_cast<size_t>(length));
  ucol_close(base);
  rules += WordSortRules;
  UParseError where;
  UCollator* coll =
      ucol_openRules(reinterpret_cast<const UChar*>(rules.data()),
                     static_cast<int32_t>(rules.size()), UCOL_DEFAULT, UCOL_DEFAULT, &where, &err);
  if (U_FAILURE(err))
    throw EOsLocaleError(std::string("Collation is not available: ") + u_errorName(err));
  return coll;
}

// One collator per locale and flag combination, created on first use and kept for the
// life of the process. ICU collators may be used from several threads once their
// attributes are set; only the creation is serialised.
struct TCollatorCache {
  std::mutex Lock;
  std::map<std::pair<uint32_t, unsigned>, std::unique_ptr<TOsCollation>> Collations;

  ~TCollatorCache() {
    for (auto& entry : Collations)
      ucol_close(static_cast<UCollator*>(const_cast<void*>(entry.second->Collator())));
  }

  const TOsCollation& Get(const TOsLocaleInfo& info, unsigned flags) {
    std::lock_guard lock(Lock);
    auto key = std::make_pair(info.Id, flags & (OS_IGNORE_CASE | OS_IGNORE_NONSPACE));
    auto it = Collations.find(key);
    if (it != Collations.end()) return *it->second;
    UCollator* coll = OpenWordSortCollator(info.IcuName);
    UErrorCode err = U_ZERO_ERROR;
    bool ignoreCase = (key.second & OS_IGNORE_CASE) != 0;
    bool ignoreMarks = (key.second & OS_IGNORE_NONSPACE) != 0;
    // Primary: base letters; secondary: accents; tertiary: case. Ignoring only the
    // accents keeps case through the separate case level.
    UColAttributeValue strength = ignoreMarks  ? UCOL_PRIMARY
                                  : ignoreCase ? UCOL_SECONDARY
                                               : UCOL_TERTIARY;
    ucol_setStrength(coll, strength);
    ucol_setAttribute(coll, UCOL_CASE_LEVEL, ignoreMarks && !ignoreCase ? UCOL_ON : UCOL_OFF, &err);
    ucol_setAttribute(coll, UCOL_NORMALIZATION_MODE, UCOL_ON, &err);
    if (U_FAILURE(err)) {
      ucol_close(coll);
      throw EOsLocaleError(std::string("Collation is not available: ") + u_errorName(err));
    }
    return *Collations.emplace(key, std::make_unique<TOsCollation>(coll)).first->second;
  }
};

TCollatorCache& Collators() {
  static TCollatorCache cache;
  return cache;
}

template <typename Map> std::u16string MapCase(std::u16string_view text, Map map) {
  std::u16string out(text);
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    UChar32 m = map(c);
    if (U16_LENGTH(m) == static_cast<int32_t>(i - start)) {
      size_t k = start;
      U16_APPEND_UNSAFE(out.data(), k, m);
    }
  }
  return out;
}

struct TLigature {
  char16_t Ch;
  const char16_t* Letters;
};

constexpr TLigature GLigatures[] = {
    {u'\u00C6', u"AE"},      {u'\u00DF', u"ss"},      {u'\u00E6', u"ae"},  {u'\u0132', u"IJ"},
    {u'\u0133', u"ij"},      {u'\u0152', u"OE"},      {u'\u0153', u"oe"},  {u'\u01C4', u"D\u017D"},
    {u'\u01C5', u"D\u017E"}, {u'\u01C6', u"d\u017E"}, {u'\u01C7', u"LJ"},  {u'\u01C8', u"Lj"},
    {u'\u01C9', u"lj"},      {u'\u01CA', u"NJ"},      {u'\u01CB', u"Nj"},  {u'\u01CC', u"nj"},
    {u'\u01F1', u"DZ"},      {u'\u01F2', u"Dz"},      {u'\u01F3', u"dz"},  {u'\uFB00', u"ff"},
    {u'\uFB01', u"fi"},      {u'\uFB02', u"fl"},      {u'\uFB03', u"ffi"}, {u'\uFB04', u"ffl"},
    {u'\uFB05', u"st"},      {u'\uFB06', u"st"},
};

} // namespace

std::span<const TOsLocaleInfo> OsLocales() {
  return GLocales;
}

const TOsLocaleInfo* OsFindLocale(uint32_t localeId) {
  auto it = std::lower_bound(std::begin(GLocales), std::end(GLocales), localeId,
                             [](const TOsLocaleInfo& l, uint32_t id) { return l.Id < id; });
  return it != std::end(GLocales) && it->Id == localeId ? &*it : nullptr;
}

int OsCompareStrings(uint32_t localeId, unsigned flags, std::u16string_view a,
                     std::u16string_view b) {
  return OsCollation(localeId, flags).Compare(a, b);
}

const TOsCollation& OsCollation(uint32_t localeId, unsigned flags) {
  flags &= OS_IGNORE_CASE | OS_IGNORE_NONSPACE;
  // A filter compares with one collation row after row: the last one found is kept per
  // thread (collations live as long as the process), so the lock is taken once.
  thread_local const TOsCollation* last = nullptr;
  thread_local uint32_t lastId = 0;
  thread_local unsigned lastFlags = 0;
  if (last && lastId == localeId && lastFlags == flags) return *last;
  const TOsCollation& collation = Collators().Get(KnownLocale(localeId), flags);
  last = &collation;
  lastId = localeId;
  lastFlags = flags;
  return collation;
}

int TOsCollation::Compare(std::u16string_view a, std::u16string_view b) const {
  const int plain = ComparePlain(a.data(), a.size(), b.data(), b.size());
  if (plain != NotPlain) return plain;
  UCollationResult r =
      ucol_strcoll(static_cast<const UCollator*>(FCollator), a.data(),
                   static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

namespace {

// The collation elements of a text in the iterator's 32-bit form (a long weight goes on
// in a continuation element); empty when the iterator fails.
std::vector<int32_t> CollationElements(const UCollator* coll, std::u16string_view text) {
  std::vector<int32_t> elements;
  UErrorCode err = U_ZERO_ERROR;
  UCollationElements* it =
      ucol_openElements(coll, text.data(), static_cast<int32_t>(text.size()), &err);
  if (U_FAILURE(err)) return elements;
  for (int32_t element; (element = ucol_next(it, &err)) != UCOL_NULLORDER && U_SUCCESS(err);)
    elements.push_back(element);
  ucol_closeElements(it);
  if (U_FAILURE(err)) elements.clear();
  return elements;
}

// One element of its own (a continuation carries the low bits 0xC0) with a weight at the
// first level.
bool SinglePrimaryElement(const std::vector<int32_t>& elements) {
  if (elements.empty() || ucol_primaryOrder(elements[0]) == 0) return false;
  return elements.size() == 1 || (elements.size() == 2 && (elements[1] & 0xC0) == 0xC0);
}

int Strcoll(const UCollator* coll, std::u16string_view a, std::u16string_view b) {
  const UCollationResult r = ucol_strcoll(coll, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                          static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// Looks for the plain characters of a collator: their elements alone are kept, so that a
// text's elements can be checked against theirs in sequence (no contraction).
class TPlainSearch {
public:
  explicit TPlainSearch(const UCollator* coll) : FColl(coll) {}

  // One element of its own with a weight at the first level.
  bool Single(char16_t c) { return SinglePrimaryElement(Elements(c)); }

  // Whether the texts of one and two characters of the set, one of them holding c, are
  // ordered by the collator as by their codes, and no two or three of its characters
  // contract.
  bool OrdersAsCodes(const std::u16string& set, char16_t c) {
    std::vector<std::u16string> texts, withC;
    for (char16_t x : set) {
      texts.push_back(std::u16string(1, x));
      for (char16_t y : set)
        texts.push_back(std::u16string{x, y});
    }
    for (const std::u16string& text : texts)
      if (text.find(c) != std::u16string::npos) withC.push_back(text);
    for (const std::u16string& a : withC)
      for (const std::u16string& b : texts)
        if (Strcoll(FColl, a, b) != (a < b ? -1 : a == b ? 0 : 1)) return false;
    for (const std::u16string& text : withC) {
      if (text.size() != 2) continue;
      if (!ElementsInSequence(text)) return false;
      for (char16_t z : set)
        if (!ElementsInSequence(text + z) || !ElementsInSequence(std::u16string(1, z) + text))
          return false;
    }
    return true;
  }

private:
  const std::vector<int32_t>& Elements(char16_t c) {
    std::vector<int32_t>& elements = FSingle[c & 127];
    if (elements.empty()) elements = CollationElements(FColl, std::u16string_view(&c, 1));
    return elements;
  }

  bool ElementsInSequence(const std::u16string& text) {
    std::vector<int32_t> split;
    for (char16_t c : text) {
      const std::vector<int32_t>& one = Elements(c);
      split.insert(split.end(), one.begin(), one.end());
    }
    return CollationElements(FColl, text) == split;
  }

  const UCollator* FColl;
  std::vector<int32_t> FSingle[128];
};

} // namespace

TOsCollation::TOsCollation(const void* collator) : FCollator(collator) {
  TPlainSearch search(static_cast<const UCollator*>(collator));
  // The digits all or none; then each separator the collation orders among them.
  std::u16string set;
  for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
    if (!search.Single(digit)) return;
    set += digit;
    if (!search.OrdersAsCodes(set, digit)) return;
  }
  for (char16_t separator : std::u16string_view(u" ,./:")) {
    if (!search.Single(separator)) continue;
    std::u16string wider = set + separator;
    std::sort(wider.begin(), wider.end());
    if (search.OrdersAsCodes(wider, separator)) set = std::move(wider);
  }
  for (char16_t c : set)
    FPlain[c >> 6] |= uint64_t(1) << (c & 63);
}

std::u16string OsUpper(uint32_t localeId, std::u16string_view text) {
  KnownLocale(localeId);
  return MapCase(text, [](UChar32 c) { return u_toupper(c); });
}

std::u16string OsLower(uint32_t localeId, std::u16string_view text) {
  KnownLocale(localeId);
  return MapCase(text, [](UChar32 c) { return u_tolower(c); });
}

std::u16string OsExpandLigatures(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    auto it = std::lower_bound(std::begin(GLigatures), std::end(GLigatures), c,
                               [](const TLigature& l, char16_t ch) { return l.Ch < ch; });
    if (it != std::end(GLigatures) && it->Ch == c)
      out += it->Letters;
    else
      out += c;
  }
  return out;
}
