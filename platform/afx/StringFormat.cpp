// CString::Format: the printf language over UTF-16 text. Numbers go through snprintf one
// conversion at a time; text, characters and padding are handled here in UTF-16 units.
#include "afxstr.h"

#include <cstdio>
#include <cstring>

namespace {

// Expands a printf format over UTF-16 text into a fresh string, which CString then swaps in or
// appends. FormatInto walks the format once, parses each conversion into a Spec and fetches the
// matching argument from its own copy of the argument list. Numbers are sent to AppendNumber,
// which rebuilds a narrow format and lets snprintf do width, flags and precision. Text, characters
// and pointers are built as a UTF-16 body first and then padded by Pad, so their widths count
// UTF-16 units and not bytes.
enum class Size { Default, Char, Short, Long, LongLong, IntMax, SizeT, PtrDiff, LongDouble, Int64, Int32 };

// One parsed conversion. A width or precision of -1 means none was written, which differs from 0:
// "%f" prints six decimals, "%.0f" prints none.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
};

// Widths are minimums: a body as long as the width or longer is copied whole and never cut. With
// width 5 and body "abc", pad is 2, giving "  abc", or "abc  " when left is set.
void Pad(std::u16string& out, const std::u16string& body, const Spec& spec)
{
    int pad = spec.width - static_cast<int>(body.size());
    if (pad <= 0) {
        out += body;
        return;
    }
    if (spec.left) {
        out += body;
        out.append(static_cast<std::size_t>(pad), u' ');
    } else {
        out.append(static_cast<std::size_t>(pad), spec.zero ? u'0' : u' ');
        out += body;
    }
}

// Builds "%<flags><width>.<precision><length><conv>" for snprintf from the parsed spec.
std::string NarrowSpec(const Spec& spec, const char* length, char conv)
{
    std::string f = "%";
    if (spec.left)
        f += '-';
    if (spec.plus)
        f += '+';
    if (spec.space)
        f += ' ';
    if (spec.alt)
        f += '#';
    if (spec.zero)
        f += '0';
    // An absent width or precision must stay out of the text, since -1 would be read as a flag and
    // a number. Width 8, precision 2 and zero set give "%08.2f" for conv 'f'.
    if (spec.width >= 0)
        f += std::to_string(spec.width);
    if (spec.precision >= 0)
        f += "." + std::to_string(spec.precision);
    f += length;
    f += conv;
    return f;
}

// The type of value must match length and conv exactly, because snprintf reads it as a variadic
// argument; callers cast to long long for "ll" and to int or unsigned for "".
template <typename T>
void AppendNumber(std::u16string& out, const Spec& spec, const char* length, char conv, T value)
{
    std::string f = NarrowSpec(spec, length, conv);
    char small[128];
    int n = std::snprintf(small, sizeof small, f.c_str(), value);
    if (n < 0)
        return;
    // snprintf returns the length it needed without the terminator, so 127 characters still fit in
    // small while 128 do not. A "%200d" returns 200 and is printed again into 201 bytes.
    if (static_cast<std::size_t>(n) < sizeof small) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<unsigned char>(small[i]));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<unsigned char>(big[static_cast<std::size_t>(i)]));
}

std::size_t WideLength(const char16_t* p, int limit)
{
    std::size_t n = 0;
    // The limit is tested before p[n] is read, so text with a precision needs no terminator within
    // that many units. A negative limit means read up to the terminator.
    while ((limit < 0 || n < static_cast<std::size_t>(limit)) && p[n])
        ++n;
    return n;
}

void FormatInto(std::u16string& out, const char16_t* fmt, va_list args)
{
    if (!fmt)
        return;
    va_list ap;
    // Arguments are taken from a copy, so the caller's list is not advanced here and the caller
    // still ends its own.
    va_copy(ap, args);
    for (const char16_t* p = fmt; *p; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        // start keeps the position of the '%' so that an unfinished or unknown conversion can be
        // copied out as written.
        const char16_t* start = p++;
        if (*p == u'%') {
            out.push_back(u'%');
            continue;
        }
        Spec spec;
        // Flags may come in any order and may repeat. A '0' counts as a flag only here, before the
        // width: in "%08x" the 0 sets zero and the 8 becomes the width.
        for (;; ++p) {
            if (*p == u'-')
                spec.left = true;
            else if (*p == u'+')
                spec.plus = true;
            else if (*p == u' ')
                spec.space = true;
            else if (*p == u'#')
                spec.alt = true;
            else if (*p == u'0')
                spec.zero = true;
            else
                break;
        }
        if (*p == u'*') {
            spec.width = va_arg(ap, int);
            // A negative '*' width means left alignment with the positive width, so -6 acts like
            // "%-6d".
            if (spec.width < 0) {
                spec.left = true;
                spec.width = -spec.width;
            }
            ++p;
        } else if (*p >= u'0' && *p <= u'9') {
            spec.width = 0;
            while (*p >= u'0' && *p <= u'9')
                spec.width = spec.width * 10 + (*p++ - u'0');
        }
        if (*p == u'.') {
            ++p;
            // A '.' without digits means precision 0, so this is set before any digit is seen.
            spec.precision = 0;
            if (*p == u'*') {
                spec.precision = va_arg(ap, int);
                // A negative '*' precision counts as none given, as in C.
                if (spec.precision < 0)
                    spec.precision = -1;
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9')
                    spec.precision = spec.precision * 10 + (*p++ - u'0');
            }
        }
        if (spec.width > 1 << 20)
            spec.width = 1 << 20;  // a width no caller means would only exhaust memory
        if (spec.precision > 1 << 20)
            spec.precision = 1 << 20;
        // Zeros on the right would change a number's value, so '-' overrides '0', as in C.
        if (spec.left)
            spec.zero = false;
        // Length prefixes, the system's I64/I32/I included.
        if (p[0] == u'h' && p[1] == u'h') {
            spec.size = Size::Char;
            p += 2;
        } else if (*p == u'h') {
            spec.size = Size::Short;
            ++p;
        } else if (p[0] == u'l' && p[1] == u'l') {
            spec.size = Size::LongLong;
            p += 2;
        } else if (*p == u'l' || *p == u'w') {
            spec.size = Size::Long;
            ++p;
        } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            spec.size = Size::Int64;
            p += 3;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            spec.size = Size::Int32;
            p += 3;
        } else if (*p == u'I' || *p == u'z') {
            spec.size = Size::SizeT;
            ++p;
        } else if (*p == u'j') {
            spec.size = Size::IntMax;
            ++p;
        } else if (*p == u't') {
            spec.size = Size::PtrDiff;
            ++p;
        } else if (*p == u'L') {
            spec.size = Size::LongDouble;
            ++p;
        }
        char16_t conv = *p;
        switch (conv) {
        case u'd':
        case u'i': {
            Spec s = spec;
            switch (spec.size) {
            case Size::LongLong:
            case Size::Int64:
            case Size::IntMax:
                AppendNumber(out, s, "ll", 'd', static_cast<long long>(va_arg(ap, long long)));
                break;
            case Size::SizeT:
            case Size::PtrDiff:
                // Pointer-sized values are read at their true width and then widened, so one "ll"
                // format serves 32-bit and 64-bit builds.
                AppendNumber(out, s, "ll", 'd', static_cast<long long>(va_arg(ap, std::intptr_t)));
                break;
            case Size::Short:
                // Variadic calls pass a short as int, so an int is fetched and then cut down:
                // 70000 under "%hd" prints 4464.
                AppendNumber(out, s, "", 'd', static_cast<int>(static_cast<short>(va_arg(ap, int))));
                break;
            case Size::Char:
                AppendNumber(out, s, "", 'd', static_cast<int>(static_cast<signed char>(va_arg(ap, int))));
                break;
            default:  // int and the system's 32-bit long
                AppendNumber(out, s, "", 'd', va_arg(ap, int));
                break;
            }
            break;
        }
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            char c = static_cast<char>(conv);
            switch (spec.size) {
            case Size::LongLong:
            case Size::Int64:
            case Size::IntMax:
                AppendNumber(out, spec, "ll", c, static_cast<unsigned long long>(va_arg(ap, unsigned long long)));
                break;
            case Size::SizeT:
            case Size::PtrDiff:
                AppendNumber(out, spec, "ll", c, static_cast<unsigned long long>(va_arg(ap, std::uintptr_t)));
                break;
            case Size::Short:
                // Narrowing comes before widening to unsigned, so -1 under "%hx" prints ffff and
                // not ffffffff.
                AppendNumber(out, spec, "", c, static_cast<unsigned>(static_cast<unsigned short>(va_arg(ap, unsigned))));
                break;
            case Size::Char:
                AppendNumber(out, spec, "", c, static_cast<unsigned>(static_cast<unsigned char>(va_arg(ap, unsigned))));
                break;
            default:
                AppendNumber(out, spec, "", c, va_arg(ap, unsigned));
                break;
            }
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            // A float argument arrives promoted to double, so only the 'L' prefix needs another
            // type.
            if (spec.size == Size::LongDouble)
                AppendNumber(out, spec, "L", static_cast<char>(conv), va_arg(ap, long double));
            else
                AppendNumber(out, spec, "", static_cast<char>(conv), va_arg(ap, double));
            break;
        case u'p': {
            // The system prints a pointer as fixed-width upper-case hexadecimal.
            Spec s;
            // The digits are made with a fixed Spec of their own, so 0x1234 becomes
            // 0000000000001234 where pointers have eight bytes. The caller's width and '-' apply
            // afterwards, through outer, with spaces.
            s.zero = true;
            s.width = static_cast<int>(sizeof(void*) * 2);
            std::u16string body;
            AppendNumber(body, s, "ll", 'X', static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(va_arg(ap, void*))));
            Spec outer = spec;
            outer.zero = false;
            Pad(out, body, outer);
            break;
        }
        case u'c':
        case u'C': {
            // Lower-case c is wide unless 'h' is given; upper-case C is narrow unless 'l' or 'w'
            // is given.
            bool narrow = (conv == u'C') ? spec.size != Size::Long : spec.size == Size::Short;
            int v = va_arg(ap, int);
            std::u16string body;
            if (narrow) {
                char ch = static_cast<char>(v);
                // A single byte is converted as a complete UTF-8 text, so ASCII passes through and
                // a byte from 0x80 up becomes U+FFFD.
                body = zp::afx::Utf8ToUtf16(&ch, 1);
            } else {
                body.push_back(static_cast<char16_t>(v));
            }
            Spec s = spec;
            s.zero = false;
            Pad(out, body, s);
            break;
        }
        case u's':
        case u'S': {
            // %s is wide text; %S and %hs are narrow (UTF-8) text; %ls/%ws are always wide.
            bool narrow = (conv == u'S') ? spec.size != Size::Long : spec.size == Size::Short;
            std::u16string body;
            if (narrow) {
                const char* s = va_arg(ap, const char*);
                if (!s)
                    s = "(null)";
                std::size_t n = 0;
                while (s[n])
                    ++n;
                body = zp::afx::Utf8ToUtf16(s, n);
                // The precision is applied after conversion, so it counts UTF-16 units: a two-byte
                // letter such as é uses up one, not two.
                if (spec.precision >= 0 && body.size() > static_cast<std::size_t>(spec.precision))
                    body.resize(static_cast<std::size_t>(spec.precision));
            } else {
                const char16_t* s = va_arg(ap, const char16_t*);
                if (!s)
                    s = u"(null)";
                body.assign(s, WideLength(s, spec.precision));
            }
            Spec s = spec;
            s.zero = false;
            Pad(out, body, s);
            break;
        }
        case u'n':
            // Writing through an argument pointer is refused, as the system does by default.
            break;
        case 0:
            // A lone '%' at the end is copied as it stands.
            out.append(start, p);
            // p stands on the terminator here. Stepping back lets the loop's ++p land on it again
            // and stop; without this the loop would read past the end of the format.
            --p;
            break;
        default:
            // An unknown conversion is copied as written.
            out.append(start, p + 1);
            break;
        }
    }
    va_end(ap);
}

}  // namespace

void CString::FormatV(LPCWSTR pszFormat, va_list args)
{
    // The result is built apart from m_str because an argument may point into the present text, as
    // when a string is formatted into itself. A null format leaves the string empty.
    std::u16string out;
    FormatInto(out, pszFormat, args);
    m_str.swap(out);
}

void CString::AppendFormatV(LPCWSTR pszFormat, va_list args)
{
    // Expansion finishes before m_str grows, since growing could move text that an argument still
    // points to. A null format appends nothing.
    std::u16string out;
    FormatInto(out, pszFormat, args);
    m_str += out;
}

void CString::FormatImpl(LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormatImpl(LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}
