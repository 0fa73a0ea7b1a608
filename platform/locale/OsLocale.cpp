#include "OsLocale.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <map>
#include <mutex>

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
  std::map<std::pair<uint32_t, unsigned>, UCollator*> Collators;

  ~TCollatorCache() {
    for (auto& entry : Collators)
      ucol_close(entry.second);
  }

  const UCollator* Get(const TOsLocaleInfo& info, unsigned flags) {
    std::lock_guard lock(Lock);
    auto key = std::make_pair(info.Id, flags & (OS_IGNORE_CASE | OS_IGNORE_NONSPACE));
    auto it = Collators.find(key);
    if (it != Collators.end()) return it->second;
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
    Collators.emplace(key, coll);
    return coll;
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
  const UCollator* coll = Collators().Get(KnownLocale(localeId), flags);
  UCollationResult r = ucol_strcoll(coll, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                    static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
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
