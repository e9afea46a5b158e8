#pragma once
// Delphi-compatible number and text formatting.
//
// Format follows the class library's Format: "%" [index ":"] ["-"] [width] ["." precision] type,
// with the types d, u, x, f and s (and "%%"). Widths and %s precisions count CP932 bytes, as the
// class library's ANSI strings did, so "%12s" of a 4-kanji name gets 4 leading blanks; a %s
// precision never keeps half of a double-byte character. Width may be "*" (from the arguments). A leading zero in the width is part of the number ("%05d" is
// width 5, blank-padded); zero padding comes from the precision of %d/%x ("%.5d").
//
// Reals round half away from zero on their decimal form (18 significant digits for Format's %f,
// 15 for FormatFloat), as the class library's float-to-text conversion does.

#include <QString>
#include <QStringView>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace qv {

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, Text };

    template <std::integral T>
    FormatArg(T v) // NOLINT: implicit on purpose, like Delphi's array of const
    {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Signed;
            i_ = static_cast<int64_t>(v);
        } else {
            kind_ = Kind::Unsigned;
            u_ = static_cast<uint64_t>(v);
        }
        bits_ = sizeof(T) * 8;
    }
    FormatArg(double v) : kind_(Kind::Real), d_(v) {}
    FormatArg(float v) : kind_(Kind::Real), d_(v) {}
    FormatArg(const QString& v) : kind_(Kind::Text), s_(v) {}
    FormatArg(QStringView v) : kind_(Kind::Text), s_(v.toString()) {}
    FormatArg(const char* v) : kind_(Kind::Text), s_(QString::fromUtf8(v)) {}
    FormatArg(const char16_t* v) : kind_(Kind::Text), s_(QString::fromUtf16(v)) {}

    Kind kind() const { return kind_; }
    int64_t toInt64() const; // reals truncate toward zero, texts parse (0 when not a number)
    uint64_t toUInt64() const;
    double toDouble() const;
    QString toText() const;            // numbers as IntToStr / FloatToStr would show them
    int bits() const { return bits_; } // width of the integer type given (for %x of negatives)

private:
    Kind kind_;
    int bits_ = 64;
    int64_t i_ = 0;
    uint64_t u_ = 0;
    double d_ = 0;
    QString s_;
};

// Formats like the class library's Format. A missing argument formats as empty (0 for numbers);
// an unknown type letter is copied as written. Never throws.
QString Format(QStringView fmt, std::initializer_list<FormatArg> args);
QString Format(QStringView fmt, std::span<const FormatArg> args);
// Narrow (UTF-8) format texts, for callers that write plain literals.
QString Format(const char* fmt, std::initializer_list<FormatArg> args);

// Formats like the class library's FormatFloat: "0" and "#" digit placeholders, "." decimal
// point, "," thousands grouping, '...' and "..." literal text, up to three ';' sections
// (positive; negative, shown without a sign; zero). An empty pattern gives the general form.
QString FormatFloat(QStringView pattern, double value);
QString FormatFloat(const char* pattern, double value);

// General real to text (FloatToStr): up to 15 significant digits, no trailing zeros.
QString FloatToStr(double value);

// Round half to even (Round), and toward zero (Trunc). NaN gives 0; values beyond the int64
// range saturate.
int64_t DelphiRound(double v);
int64_t Trunc(double v);

// StrToInt rules: optional "+"/"-", then decimal digits or "$"/"0x" hexadecimal; the whole text
// must be the number (no blanks, nothing trailing); out of range is not a number. Hexadecimal
// texts up to $FFFFFFFF wrap into the 32-bit range as the class library does.
bool TryStrToInt(QStringView text, int& out);
bool TryStrToInt64(QStringView text, int64_t& out);
int StrToIntDef(QStringView text, int def);
int64_t StrToInt64Def(QStringView text, int64_t def);

// StrToFloat with "." as the decimal separator: [sign] digits [. digits] [e [sign] digits],
// the whole text; no blanks, no INF/NAN.
bool TryStrToFloat(QStringView text, double& out);
double StrToFloatDef(QStringView text, double def);

} // namespace qv
