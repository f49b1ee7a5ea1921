// L"..." literals where the system's wide-string types are taken.
//
// WCHAR is char16_t, so LPCWSTR text is UTF-16 as on the system, while wchar_t is 32 bits here
// (UTF-32), as the C library and std::wstring need it. Every exported call keeps its LPCWSTR
// parameters; a host's L"" literal is accepted by an inline overload in the header that converts
// wchar_t text to UTF-16 for the length of the call and hands it on. The libraries' ABI stays one
// (char16_t only), and std::wstring, wcslen and the C library's wide functions keep working.
//
// ZP_WIDE_TEXT_CALL(fn) adds such an overload for a free function: it is chosen only when at least
// one argument is wchar_t text (its return type is deduced from the body, never from a call of fn
// in its own declaration, which compilers that substitute before checking the constraint would
// follow into this overload without end); each wchar_t argument becomes UTF-16, every other argument (null,
// u"" text, a CString, numbers) is passed on unchanged, and overload resolution then picks the
// exported function as for any call. ZP_WIDE_TEXT_MEMBER and ZP_WIDE_TEXT_STATIC do the same inside
// a class for member functions, ZP_WIDE_TEXT_PRINTF for a printf-style function (its variable
// arguments get plain values: UTF-16 pointers and ints).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace zp {

// Any pointer to wchar_t text (L"" literals decay to one).
template <class T>
concept WideChars = std::is_pointer_v<std::decay_t<T>> &&
                    std::is_same_v<std::remove_cv_t<std::remove_pointer_t<std::decay_t<T>>>, wchar_t>;

template <class... T>
concept AnyWideChars = (WideChars<T> || ...);

// Appends a code point as UTF-16; a value that is no code point (a surrogate, above U+10FFFF)
// becomes U+FFFD.
inline void AppendUtf16(std::u16string& out, char32_t ch)
{
    auto cp = static_cast<std::uint32_t>(ch);
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    if (cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

inline std::u16string ToUtf16(const wchar_t* text)
{
    std::u16string out;
    if (text)
        for (; *text; ++text) AppendUtf16(out, static_cast<char32_t>(*text));
    return out;
}

inline std::u16string ToUtf16(const wchar_t* text, std::size_t length)
{
    std::u16string out;
    if (text)
        for (std::size_t i = 0; i < length; ++i) AppendUtf16(out, static_cast<char32_t>(text[i]));
    return out;
}

// wchar_t text held as UTF-16 for one call; null stays null. It lives until the end of the full
// expression that made it, so it is neither copied nor moved.
class WideText {
public:
    explicit WideText(const wchar_t* text) : m_null(text == nullptr), m_text(ToUtf16(text)) {}
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
    operator const char16_t*() const noexcept { return m_null ? nullptr : m_text.c_str(); }
    const char16_t* get() const noexcept { return *this; }

private:
    bool m_null;
    std::u16string m_text;
};

// An int value (a literal 0 most often) handed on through the overload: forwarded, it would no
// longer be a null pointer constant, so it converts to any pointer type as the literal would
// (0 to null) besides converting to int.
class IntArg {
public:
    explicit IntArg(int value) noexcept : m_value(value) {}
    operator int() const noexcept { return m_value; }
    template <class P>
    operator P*() const noexcept
    {
        return m_value == 0 ? nullptr : reinterpret_cast<P*>(static_cast<std::intptr_t>(m_value));
    }

private:
    int m_value;
};

// Arguments of a call with wchar_t text: wchar_t pointers become WideText, int values IntArg,
// others pass unchanged.
template <class T>
decltype(auto) Widen(T&& value)
{
    if constexpr (WideChars<T>)
        return WideText(value);
    else if constexpr (std::is_same_v<T, int>)
        return IntArg(value);
    else
        return std::forward<T>(value);
}

// What reaches the exported call: the UTF-16 pointer of a WideText (so varargs calls get a
// pointer too), anything else unchanged.
inline const char16_t* PassText(const WideText& text) noexcept { return text.get(); }
template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, WideText>)
T&& PassText(T&& value) noexcept
{
    return std::forward<T>(value);
}

// The same for a printf-style call, whose variable arguments must be plain values.
inline const char16_t* PassVarArg(const WideText& text) noexcept { return text.get(); }
inline int PassVarArg(const IntArg& value) noexcept { return value; }
template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, WideText> && !std::is_same_v<std::remove_cvref_t<T>, IntArg>)
T&& PassVarArg(T&& value) noexcept
{
    return std::forward<T>(value);
}

}  // namespace zp

#define ZP_WIDEN_ARGS zp::PassText(zp::Widen(std::forward<ZpArgs>(zpArgs)))...

#define ZP_WIDE_TEXT_CALL(fn)                                       \
    template <class... ZpArgs>                                      \
        requires zp::AnyWideChars<ZpArgs...>                        \
    inline decltype(auto) fn(ZpArgs&&... zpArgs)                    \
    {                                                               \
        return fn(ZP_WIDEN_ARGS);                                   \
    }

#define ZP_WIDE_TEXT_MEMBER(fn)                                          \
    template <class... ZpArgs>                                           \
        requires zp::AnyWideChars<ZpArgs...>                             \
    decltype(auto) fn(ZpArgs&&... zpArgs)                                \
    {                                                                    \
        return this->fn(ZP_WIDEN_ARGS);                                  \
    }                                                                    \
    template <class... ZpArgs>                                           \
        requires zp::AnyWideChars<ZpArgs...>                             \
    decltype(auto) fn(ZpArgs&&... zpArgs) const                          \
    {                                                                    \
        return this->fn(ZP_WIDEN_ARGS);                                  \
    }

#define ZP_WIDE_TEXT_STATIC(fn)                                     \
    template <class... ZpArgs>                                      \
        requires zp::AnyWideChars<ZpArgs...>                        \
    static decltype(auto) fn(ZpArgs&&... zpArgs)                    \
    {                                                               \
        return fn(ZP_WIDEN_ARGS);                                   \
    }

#define ZP_WIDE_TEXT_PRINTF(fn)                                         \
    template <class... ZpArgs>                                          \
        requires zp::AnyWideChars<ZpArgs...>                            \
    inline void fn(ZpArgs&&... zpArgs)                                  \
    {                                                                   \
        fn(zp::PassVarArg(zp::Widen(std::forward<ZpArgs>(zpArgs)))...); \
    }
