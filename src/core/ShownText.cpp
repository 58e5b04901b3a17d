#include "core/ShownText.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <vector>

namespace pellora::text {

QString isolated(const QString& field) {
    constexpr char16_t fsi = 0x2068, pdi = 0x2069;
    QString out;
    out.reserve(field.size() + 2);
    out += QChar(fsi);
    qsizetype open = 0;
    for (const QChar c : field) {
        const char16_t u = c.unicode();
        if (u == 0x2066 || u == 0x2067 || u == fsi) {
            ++open;
        } else if (u == pdi) {
            // One that closes nothing of the field's own would close ours.
            if (open == 0) continue;
            --open;
        } else if (c.category() == QChar::Separator_Paragraph || u == u'\n' || u == u'\r' || u == 0x1c || u == 0x1d ||
                   u == 0x1e || u == 0x85) {
            out += u' ';  // a new paragraph would start outside every isolate
            continue;
        }
        out += c;
    }
    out += QString(open + 1, QChar(pdi));
    return out;
}

namespace {

// The text's code points; a lone surrogate stays one of its own.
std::vector<char32_t> codePoints(const QString& s) {
    std::vector<char32_t> points;
    points.reserve(size_t(s.size()));
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            points.push_back(QChar::surrogateToUcs4(s[i], s[i + 1]));
            ++i;
        } else {
            points.push_back(s[i].unicode());
        }
    }
    return points;
}

void append(QString& out, char32_t u) {
    if (QChar::requiresSurrogates(u)) {
        out += QChar(QChar::highSurrogate(u));
        out += QChar(QChar::lowSurrogate(u));
    } else {
        out += QChar(char16_t(u));
    }
}

void writeOut(QString& out, char32_t u) {
    const QString hex = QString::number(uint(u), 16).toUpper();
    out += u <= 0xFFFF ? QStringLiteral("\\u") + hex.rightJustified(4, u'0') : QStringLiteral("\\U") + hex.rightJustified(8, u'0');
}

bool has(char32_t u, UProperty property) { return u_hasBinaryProperty(UChar32(u), property); }
bool inCategories(char32_t u, uint32_t mask) { return (U_MASK(u_charType(UChar32(u))) & mask) != 0; }
bool isLetter(char32_t u) { return inCategories(u, U_GC_L_MASK); }

// Shows nothing itself, yet changes how the text around it is drawn or read.
bool isHidden(char32_t u) {
    if (u == u'\n' || u == u'\t') return false;
    if (QChar::isSurrogate(u)) return true;
    return inCategories(u, U_GC_CC_MASK | U_GC_CF_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK) ||
           has(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// The character before `at` that marks, variation selectors and emoji modifiers sit on; 0 when
// there is none.
char32_t baseBefore(const std::vector<char32_t>& points, size_t at) {
    while (at > 0) {
        const char32_t u = points[--at];
        if (!inCategories(u, U_GC_M_MASK) && !has(u, UCHAR_EMOJI_MODIFIER)) return u;
    }
    return 0;
}

// A letter of a script whose letters take other shapes when joined (Arabic, Syriac, Mongolian…).
bool joins(char32_t u) {
    const auto type = u_getIntPropertyValue(UChar32(u), UCHAR_JOINING_TYPE);
    return isLetter(u) && type != U_JT_NON_JOINING && type != U_JT_TRANSPARENT;
}

// Where a joiner or non-joiner shapes what is around it: in an emoji sequence (the joiner only),
// after a virama (Indic conjuncts and half forms), between two letters that join.
bool shapes(const std::vector<char32_t>& points, size_t at) {
    const char32_t base = baseBefore(points, at), after = at + 1 < points.size() ? points[at + 1] : 0;
    if (points[at] == 0x200D && has(base, UCHAR_EXTENDED_PICTOGRAPHIC) && has(after, UCHAR_EXTENDED_PICTOGRAPHIC))
        return true;
    return (at > 0 && u_getCombiningClass(UChar32(points[at - 1])) == 9) || (joins(base) && joins(after));
}

// The characters that standardized variation sequences (not the emoji ones) are made on: the digit
// zero, mathematical symbols, CJK and other punctuation beyond ASCII, letters of scripts other than
// Latin, Greek and Cyrillic (ideographs, Myanmar, Phags-pa…).
bool takesVariants(char32_t u) {
    if (u == u'0' || inCategories(u, U_GC_SM_MASK)) return true;
    if (u < 0x80) return false;
    if (inCategories(u, U_GC_P_MASK)) return true;
    if (!inCategories(u, U_GC_L_MASK | U_GC_MC_MASK)) return false;
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(UChar32(u), &error);
    return script != USCRIPT_LATIN && script != USCRIPT_GREEK && script != USCRIPT_CYRILLIC;
}

// Whether the hidden character at `at` is one ordinary writing puts there, where it joins, breaks
// or varies what is around it and dresses nothing up.
bool readsAsWritten(const std::vector<char32_t>& points, size_t at) {
    const char32_t u = points[at], before = at > 0 ? points[at - 1] : 0;
    if (u == 0x200D || u == 0x200C) return shapes(points, at);
    // A soft hyphen: inside a word.
    if (u == 0x00AD) return isLetter(baseBefore(points, at)) && at + 1 < points.size() && isLetter(points[at + 1]);
    // One variation selector, on a character that takes it.
    if (u == 0xFE0E || u == 0xFE0F) return has(before, UCHAR_EMOJI);
    if (u >= 0xFE00 && u <= 0xFE0D) return takesVariants(before);
    if (u >= 0xE0100 && u <= 0xE01EF) return has(before, UCHAR_IDEOGRAPHIC);
    if ((u >= 0x180B && u <= 0x180D) || u == 0x180F) {
        UErrorCode error = U_ZERO_ERROR;
        return isLetter(before) && uscript_getScript(UChar32(before), &error) == USCRIPT_MONGOLIAN;
    }
    // Format characters that are drawn (the Arabic number signs, the hieroglyph controls), but the
    // interlinear annotation marks, whose annotation may not be.
    return inCategories(u, U_GC_CF_MASK) && !has(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) && (u < 0xFFF9 || u > 0xFFFB);
}

// Where the flag at `at` (a black flag and its tags) ends, when its tags make one a font draws as a
// flag (England, Scotland, Wales); `at` otherwise.
size_t flagEnd(const std::vector<char32_t>& points, size_t at) {
    if (points[at] != 0x1F3F4) return at;
    size_t end = at + 1;
    while (end < points.size() && points[end] >= 0xE0020 && points[end] <= 0xE007E) ++end;
    if (end == at + 1 || end >= points.size() || points[end] != 0xE007F) return at;
    ++end;
    QString sequence;
    for (size_t i = at; i < end; ++i) append(sequence, points[i]);
    const bool flag = u_stringHasBinaryProperty(reinterpret_cast<const UChar*>(sequence.utf16()), int32_t(sequence.size()),
                                                UCHAR_RGI_EMOJI_TAG_SEQUENCE);
    return flag ? end : at;
}

// Whether a word (what lies between spaces) names something exactly, as an address, a link, a
// path or a file name does: one invisible character in it names something else.
bool namesSomething(const std::vector<char32_t>& points, size_t from, size_t to) {
    char32_t last = 0;
    for (size_t i = from; i < to; ++i) {
        const char32_t u = points[i];
        if (isHidden(u)) continue;
        if (u == u'@' || u == u'/' || u == u'\\') return true;
        if ((last == u'.' || last == u':') && (isLetter(u) || inCategories(u, U_GC_N_MASK))) return true;
        last = u;
    }
    return false;
}

bool isSpace(char32_t u) { return u_isUWhiteSpace(UChar32(u)); }

QString shown(const QString& s, bool strict) {
    const std::vector<char32_t> points = codePoints(s);
    QString out;
    out.reserve(s.size());
    size_t wordEnd = 0;
    bool exact = strict;
    for (size_t i = 0; i < points.size();) {
        if (!strict && i >= wordEnd) {
            wordEnd = i;
            while (wordEnd < points.size() && !isSpace(points[wordEnd])) ++wordEnd;
            exact = namesSomething(points, i, wordEnd);
        }
        if (const size_t end = exact ? i : flagEnd(points, i); end > i) {
            while (i < end) append(out, points[i++]);
            continue;
        }
        const char32_t u = points[i];
        if (isHidden(u) && (exact || !readsAsWritten(points, i))) {
            writeOut(out, u);
        } else {
            append(out, u);
        }
        ++i;
    }
    return out;
}

}  // namespace

QString withVisibleControls(const QString& s) { return shown(s, true); }

QString withVisibleDisguises(const QString& s) { return shown(s, false); }

}  // namespace pellora::text
