/*
 * Gives the format engine its "M", "T" and "V" conversions and two string hooks, and turns stored
 * object and function names into readable ones. Most texts built here go into one shared scratch
 * area that starts over when little room is left, so a returned pointer holds only until later
 * texts reach its place. coded_text_hook has its own buffer, which each call overwrites.
 * conversions_install must have run before a format uses the three letters; describe_function sees
 * to that itself.
 */
#include "vyn/runtime/script_conversions.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/memory_probe.h"
#include "vyn/runtime/message_services.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

constexpr std::size_t kScratch = 16384;
// Also the room each text is sure to get: at position 14336 exactly 2048 bytes remain and are
// used, at 14337 the area starts over.
constexpr std::size_t kScratchLow = 2048;   // below this the area starts over

char        g_scratch[kScratch];
std::size_t g_scratch_pos = 0;

bool         g_installed = false;
RxFormatHook g_old_hook = nullptr;
const char*  g_old_chars = nullptr;

char  g_coded[4096];

// Reserves nothing: until scratch_keep_ moves the position, another text begun here lands in the
// same place.
char* scratch_start_()
{
    if (kScratch - g_scratch_pos < kScratchLow) g_scratch_pos = 0;
    return g_scratch + g_scratch_pos;
}

// The text at start, just written, becomes a kept text.
const char* scratch_keep_(char* start, char* terminator)
{
    // The position moves past the terminator. If that was the area's last byte, nothing remains
    // and the next text starts over at 0.
    g_scratch_pos = static_cast<std::size_t>(terminator - g_scratch) + 1;
    return start;
}

char* scratch_end_() { return g_scratch + kScratch; }

bool readable_(const char* text) { return text && orvel::platform::memory_readable(text, 1); }

const char* class_name_(std::uint32_t type)
{
    const char* name = type ? message_services().class_name(type) : nullptr;
    return name ? name : "";
}

// The parts of "$a$$b$c"; false for a name without the mangled form. A part that cannot be read
// stays empty; has_b and has_c say whether the name got that far.
struct Mangled {
    // Views into the name passed to split_, valid only as long as that name is.
    std::string_view a, b, c;
    bool has_b = false, has_c = false;
};

bool split_(const char* name, Mangled& m)
{
    if (name[0] != '$') return false;
    const char* p = std::strchr(name + 1, '$');
    if (!p) return false;
    m.a = std::string_view(name + 1, static_cast<std::size_t>(p - name - 1));
    if (p[1] != '$') return true;
    const char* b = p + 2;
    const char* q = std::strchr(b, '$');
    // Without the closing '$' the second part is not taken: "$a$$b" yields only a, and has_b stays
    // false.
    if (!q) return true;
    m.b = std::string_view(b, static_cast<std::size_t>(q - b));
    m.has_b = true;
    m.c = q + 1;
    m.has_c = true;
    return true;
}

const char* join_(std::string_view x, const char* separator, std::string_view y, const char* separator2 = "",
                  std::string_view z = {})
{
    char* start = scratch_start_();
    int n = std::snprintf(start, static_cast<std::size_t>(scratch_end_() - start), "%.*s%s%.*s%s%.*s",
                          int(x.size()), x.data(), separator, int(y.size()), y.data(), separator2,
                          int(z.size()), z.data());
    char* end = start + (n < 0 ? 0 : n);
    // snprintf returns the length the whole text would have had, so for a cut text end lies beyond
    // the area; it is moved to the last byte, where the terminator is.
    if (end >= scratch_end_()) end = scratch_end_() - 1;
    return scratch_keep_(start, end);
}

// The engine's conversion hook for "M", "T" and "V".
int conversion_hook_(RxFormatWork* w)
{
    w->length = -1;
    std::uint32_t value = static_cast<std::uint32_t>(rx_format_fetch(0));
    if (w->conversion == 'T' && !value) value = message_services().default_type();
    if (!mem_valid(value)) return RX_HOOK_TEXT2;
    // The printers may format, and keep texts in the scratch area, on their own: they write
    // apart, and the text is kept once it is whole.
    const void* args = rx_format_args();
    char text[kScratchLow];
    char* end;
    switch (w->conversion) {
    case 'M': end = message_services().print_function(text, text + sizeof text, value); break;
    case 'T': end = message_services().print_type(text, text + sizeof text, value); break;
    default:  end = message_services().print_variable(text, text + sizeof text, value); break;
    }
    // A printer that formats on its own moves the engine's argument position; putting it back lets
    // the next conversion read its own argument.
    rx_format_set_args(args);
    // A missing or out-of-range end gives an empty text, which also keeps the terminator written
    // next inside the buffer.
    if (!end || end < text || end >= text + sizeof text) end = text;
    *end = 0;
    w->text = scratch_copy(text);
    w->text_end = nullptr;
    return RX_HOOK_TEXT2;
}

// The text of a string conversion as the engine left it: start and length.
std::string_view conversion_text_(const RxFormatWork* w)
{
    if (!w->text) return {};
    // An explicit end wins over a length, and a length over the terminator; an end before the
    // start counts as empty.
    if (w->text_end) return std::string_view(w->text, w->text_end > w->text ? std::size_t(w->text_end - w->text) : 0);
    if (w->length >= 0) return std::string_view(w->text, std::size_t(w->length));
    return std::string_view(w->text);
}

// A string object's characters in place of the object; false when the argument is not one.
bool string_object_(RxFormatWork* w)
{
    const char* chars = nullptr;
    int length = message_services().string_chars(reinterpret_cast<std::uint32_t>(w->text), &chars);
    // A negative length means no string object, and the work record is left untouched so that the
    // caller can treat the argument as a plain text.
    if (length < 0) return false;
    w->text = chars ? chars : "";
    w->text_end = nullptr;
    w->length = chars ? length : 0;
    return true;
}

}  // namespace

void conversions_install()
{
    // A second installation would save our own hook as the old one, and conversions_restore could
    // then no longer bring back the real one.
    if (g_installed) return;
    rx_format_set_conversion_hook(conversion_hook_, "MTV", &g_old_hook, &g_old_chars);
    g_installed = true;
}

void conversions_restore()
{
    if (!g_installed) return;
    rx_format_set_conversion_hook(g_old_hook, g_old_chars, nullptr, nullptr);
    g_installed = false;
}

char* scratch_copy(const char* text)
{
    char* start = scratch_start_();
    std::size_t n = std::strlen(text);
    // Longer texts are cut to 2047 characters, which with the terminator fit the room
    // scratch_start_ leaves.
    if (n > kScratchLow - 1) n = kScratchLow - 1;
    std::memcpy(start, text, n);
    start[n] = 0;
    scratch_keep_(start, start + n);
    return start;
}

const char* demangle_object_name(const char* name, std::uint32_t type)
{
    if (!readable_(name)) return "<bad object name>";
    Mangled m;
    if (!split_(name, m)) return name;
    if (!m.has_b) return join_(m.a, "", {});
    // Within its own class the class part is left out: "$x$$Foo$y" becomes "x.y" for type Foo and
    // "Foo.x.y" for another. The check for an empty part matters because class_name_ answers ""
    // when there is no type.
    if (m.b == class_name_(type) && !m.b.empty()) return m.c.empty() ? join_(m.a, "", {}) : join_(m.a, ".", m.c);
    if (m.c.empty()) return join_(m.b, ".", m.a);
    return join_(m.b, ".", m.a, ".", m.c);
}

const char* demangle_function_name(const char* name, std::uint32_t type)
{
    if (!readable_(name)) return "<bad function name>";
    Mangled m;
    if (!split_(name, m)) return name;
    // The third part is dropped: "$run$$Foo$y" becomes "run" within Foo and "Foo::run" elsewhere.
    if (!m.has_b || (m.b == class_name_(type) && !m.b.empty())) return join_(m.a, "", {});
    return join_(m.b, "::", m.a);
}

const char* describe_function(std::uint32_t function)
{
    MessageServicesI& s = message_services();
    const char* stored = s.function_name(function);
    std::uint32_t type = s.function_class(function);
    const char* name = stored ? demangle_function_name(stored, type) : "";
    // Formatted apart from the scratch area, which the "%T" conversion writes into.
    char text[1024];
    text[0] = 0;
    RxTextSink sink{text, text + sizeof text, 0};
    // The method format reads the type, then the name; the function format reads one argument, so
    // without a type the name must stand first.
    const std::uint32_t args[2] = {type ? type : reinterpret_cast<std::uint32_t>(name), reinterpret_cast<std::uint32_t>(name)};
    conversions_install();
    rx_vformat(&sink, rx_buffer_putc, type ? "method '%T::%s'" : "function '%s'", 0, args);
    return scratch_copy(text);
}

int string_arg_hook(RxFormatWork* w)
{
    return string_object_(w) ? RX_HOOK_TEXT2 : RX_HOOK_DEFAULT;
}

int coded_text_hook(RxFormatWork* w)
{
    // The result is ignored on purpose: an argument that is no string object is expanded as the
    // plain text it already is.
    string_object_(w);
    std::string_view text = conversion_text_(w);
    std::size_t out = 0;
    auto put = [&](char ch) {
        if (out < sizeof g_coded - 1) g_coded[out++] = ch;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        // A byte from 1 to 7 forms a code together with the byte after it; as the last byte it has
        // no partner and is copied as it is.
        if (ch < 1 || ch > 7 || i + 1 >= text.size()) {
            put(static_cast<char>(ch));
            continue;
        }
        int index = static_cast<unsigned char>(text[++i]);
        if (const char* name = message_services().coded_name(ch, index))
            for (const char* p = name; *p; ++p) put(*p);
        // Keeps a name apart from what follows: the bytes 3, 5, 'x' give the name for (3, 5), a
        // space and "x". Before a space or another code none is added.
        if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) > 32) put(' ');
    }
    g_coded[out] = 0;
    w->text = g_coded;
    w->text_end = nullptr;
    w->length = static_cast<std::int32_t>(out);
    return RX_HOOK_TEXT2;
}

}  // namespace vyn
