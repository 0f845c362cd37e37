/*
 * Chooses one language item from a package's language block and answers text lookups from it, with
 * built-in English texts as defaults. On its first call, LanguageString maps the user's thread
 * locale through PrimaryLanguageId and LanguageName to a name, then runs SelectLanguage over the
 * block's items. The chosen item lives in one process-wide Selection, and every later call only
 * runs LookupKey on it. Charset, FontSize and FontName are LanguageString with fixed defaults, and
 * ResetLanguageSelection empties the Selection so the next call chooses again.
 */
#include "language/LanguageTable.h"

#include "platform/locale.h"
#include "util/numbers.h"
#include "util/sub.h"
#include "util/text.h"

#include <cstdio>

namespace language {

namespace {

// Rows are searched in this order and matched by containment of the id text,
// so "26" finds CROATIAN before SERBIAN and "52" finds CHINESE(SIMPLIFIED).
const char kLanguageIds[] = "|AFRIKAANS            = 54"
                            "|ALBANIAN             = 28"
                            "|ARABIC               = 01"
                            "|BASQUE               = 45"
                            "|BELARUSIAN           = 35"
                            "|BULGARIAN            = 02"
                            "|CATALAN              = 03"
                            "|CHINESE              = 04"
                            "|CROATIAN             = 26"
                            "|CZECH                = 05"
                            "|DANISH               = 06"
                            "|DUTCH                = 19"
                            "|ENGLISH              = 09"
                            "|ESTONIAN             = 37"
                            "|FAEROESE             = 56"
                            "|FARSI                = 41"
                            "|FINNISH              = 11"
                            "|FRENCH               = 12"
                            "|GERMAN               = 07"
                            "|GREEK                = 08"
                            "|HEBREW               = 13"
                            "|HUNGARIAN            = 14"
                            "|ICELANDIC            = 15"
                            "|INDONESIAN           = 33"
                            "|ITALIAN              = 16"
                            "|JAPANESE             = 17"
                            "|KOREAN               = 18"
                            "|LATVIAN              = 38"
                            "|LITHUANIAN           = 39"
                            "|NORWEGIAN            = 20"
                            "|POLISH               = 21"
                            "|PORTUGUESE           = 22"
                            "|ROMANIAN             = 24"
                            "|RUSSIAN              = 25"
                            "|SERBIAN              = 26"
                            "|SLOVAK               = 27"
                            "|SLOVENIAN            = 36"
                            "|SPANISH              = 10"
                            "|SWEDISH              = 29"
                            "|THAI                 = 30"
                            "|TURKISH              = 31"
                            "|UKRAINIAN            = 34"
                            "|VIETNAMESE           = 42"
                            "|CHINESE(SIMPLIFIED)  = 2052"
                            "|CHINESE(TRADITIONAL) = 1028"
                            "|DUTCH(FLEMISH)       = 2067"
                            "|DUTCH(STANDARD)      = 1043"
                            "|PORTUGUESE(PORTUGAL) = 2070"
                            "|PORTUGUESE(BRAZIL)   = 1046"
                            "|SERBIAN(LATIN)       = 2074"
                            "|SERBIAN(CYRILIC)     = 3098|";

struct BuiltIn {
    const char* key;
    const char* text;
};

// BuiltInText searches this table from the top and compares keys exactly, case included. The
// Charset, FontSize and FontName entries match the defaults that the functions of those names pass
// themselves.
const BuiltIn kBuiltIns[] = {
    {"s0", "Harbix Installation Suite"},
    {"s1", "Extracting Files..."},
    {"s2", "Harbix will extract files to your Temp Drive (<DRIVE>)<P>"},
    {"s3", "Limited Free Space on your Temp Drive! (<DRIVE>)<P>"},
    {"s4", "<P>Estimated space required on your Temp drive is: <T>  <SPACE_REQ> MB<P>"},
    {"s5", "Free space available on your Temp drive is: <T>  <SPACE_AVAIL> MB<P>"},
    {"s6", "<P>Continue with Setup?<P>"},
    {"s7", "Bad CRC!<P>This indicates that your setup file might be corrupted..."},
    {"s8", "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue"},
    {"s10", "Downloading File..."},
    {"s11", "<b>INTERNET DOWNLOAD</b><p><p>Harbix will download the Setup File from the "
            "Internet...<p>Please make sure your Internet connection is properly set.<p><p>"
            "Continue with Setup?<p><P>Size: <SIZE> MB<P>"},
    {"s12", "No valid Internet Connection.<p>Can not Download File!"},
    {"BtnText", "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|"},
    {"Attention", "Attention"},
    {"Confirm", "Confirm"},
    {"Error", "Error"},
    {"Charset", "0"},
    {"FontSize", "8"},
    {"FontName", "Tahoma"},
};

struct Selection {
    // bMade tells "not chosen yet" apart from "chosen and nothing fitted", which leaves sItem
    // empty.
    bool bMade = false;
    std::string sItem; // empty: "none", every lookup gives its default
};

Selection& ProcessSelection() {
    // A function-local static, created on first use, gives the process exactly one selection,
    // shared by LanguageString and ResetLanguageSelection.
    static Selection selection;
    return selection;
}

std::string FindByName(const std::vector<std::string>& items, const std::string& sWanted) {
    // The first item whose name field matches wins. Failing that, a block with exactly one item
    // returns that item even under another name, so a block holding only German serves a French
    // user; zero items or several give empty.
    for (const std::string& item : items)
        if (SameTextTrimmed(SUB::Field(item, 0), sWanted))
            return item;
    return items.size() == 1 ? items.front() : std::string();
}

} // namespace

std::string LanguageName(unsigned nPrimaryId) {
    char digits[16];
    // "%02u" pads one-digit ids, so 9 becomes "09" and 4 becomes "04". Matching is by containment,
    // so 1028 finds CHINESE(TRADITIONAL), and 5 finds CZECH before the "05" inside 2052.
    std::snprintf(digits, sizeof digits, "%02u", nPrimaryId);
    for (const std::string& row : SUB::Fields(kLanguageIds))
        if (row.find(digits) != std::string::npos)
            return Trim(row.substr(0, row.find('=')));
    return std::string();
}

bool IsLanguageName(const std::string& sName) {
    // Only the name part before '=' is compared, so an id such as "09" is not a name.
    for (const std::string& row : SUB::Fields(kLanguageIds))
        if (SameTextTrimmed(row.substr(0, row.find('=')), sName))
            return true;
    return false;
}

unsigned PrimaryLanguageId(std::uint32_t nLocaleId) {
    // A locale whose low 16 bits are zero counts as English. Otherwise the low 10 bits are the
    // primary id, so 0x0409 gives 9 and 0x0804 gives 4.
    if ((nLocaleId & 0xFFFF) == 0)
        return 9;
    return nLocaleId & 0x3FF;
}

std::string UserLanguageName() {
    return LanguageName(PrimaryLanguageId(plat::thread_locale_id()));
}

std::vector<std::string> LanguageItems(const std::string& sBlock) {
    std::vector<std::string> items;
    // Empty fields are dropped, so delimiters at both ends or doubled do not create empty
    // languages.
    for (const std::string& item : SUB::Fields(sBlock))
        if (!item.empty())
            items.push_back(item);
    return items;
}

std::vector<std::string> LanguageNames(const std::string& sBlock) {
    std::vector<std::string> names;
    for (const std::string& item : LanguageItems(sBlock))
        names.push_back(Trim(SUB::Field(item, 0)));
    return names;
}

std::string SelectLanguage(const std::string& sBlock, const std::string& sWanted) {
    std::vector<std::string> items = LanguageItems(sBlock);
    std::string item = FindByName(items, sWanted);
    // Only when the wanted name finds nothing does English get a turn. For a block with German and
    // English and a French user, neither name nor single item fits, so English is taken.
    if (item.empty())
        item = FindByName(items, "English");
    return item;
}

std::string LookupKey(const std::string& sItem, const std::string& sKey,
                      const std::string& sDefault) {
    // An empty item, meaning no language was chosen, returns the default without parsing anything.
    if (sItem.empty())
        return sDefault;
    std::string value;
    SUB::Value(sItem, sKey, value, true, "", sDefault);
    return value;
}

std::string LanguageString(const std::string& sBlock, const std::string& sKey,
                           const std::string& sDefault) {
    Selection& selection = ProcessSelection();
    // The first call fixes the choice, and later calls ignore sBlock. If that first block yields
    // nothing, every later lookup returns its default until ResetLanguageSelection.
    if (!selection.bMade) {
        selection.sItem = SelectLanguage(sBlock, UserLanguageName());
        selection.bMade = true;
    }
    return LookupKey(selection.sItem, sKey, sDefault);
}

std::string LanguageString(const std::string& sBlock, const std::string& sKey) {
    // An unknown key has an empty built-in text, so it falls back to an empty string.
    return LanguageString(sBlock, sKey, BuiltInText(sKey));
}

int Charset(const std::string& sBlock) {
    // The value is read as a number, with 0 both as the key's default and as the second argument
    // to ParseInt64.
    return static_cast<int>(ParseInt64(LanguageString(sBlock, "Charset", "0"), 0));
}

int FontSize(const std::string& sBlock) {
    return static_cast<int>(ParseInt64(LanguageString(sBlock, "FontSize", "8"), 8));
}

std::string FontName(const std::string& sBlock) {
    return LanguageString(sBlock, "FontName", "Tahoma");
}

std::string BuiltInText(const std::string& sKey) {
    for (const BuiltIn& builtIn : kBuiltIns)
        if (sKey == builtIn.key)
            return builtIn.text;
    return std::string();
}

void ResetLanguageSelection() {
    // Assigning a fresh Selection sets bMade back to false and empties the item together.
    ProcessSelection() = Selection();
}

} // namespace language
