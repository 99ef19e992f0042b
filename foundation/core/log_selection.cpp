/*
 * Decides which log entries pass by keeping three thresholds per channel name, and changes them
 * from calls or from a selection text. load_log_ini reads the text from the file once,
 * SelectionReader walks it token by token, and each value it finds alters the selection of the
 * latest name in place, so pointers handed out earlier see the change. One recursive lock covers
 * the registry and the whole reading of a text. A separate count per thread keeps the log's own
 * file work from producing entries.
 */
#include "foundation/core/log_selection.h"

#include "foundation/core/log_channel.h"
#include "foundation/io/file.h"
#include "foundation/io/file_open.h"

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <sstream>

namespace orvel {

namespace {

// Registry, master and default selections: created on first use and never destroyed, so that
// channels used from static destructors at exit still find them.
struct Selections {
    LogSelection                        master;
    LogSelection                        fallback;
    // Map nodes stay where they are when names are added, which keeps the pointers and references
    // handed out valid.
    std::map<std::string, LogSelection> by_name;
};

Selections& selections_()
{
    static Selections* s = new Selections;
    return *s;
}

// A count and not a flag, so that an inner scope's end does not switch entries back on inside an
// outer one.
thread_local int suppression_ = 0;

}  // namespace

// Recursive because configure_log_channel and SelectionReader::run hold it while they call
// log_selection_for, which takes it again.
platform::RecursiveLock& log_lock()
{
    static platform::RecursiveLock* lock = new platform::RecursiveLock;
    return *lock;
}

void LogSelection::enable_up_to(unsigned levels, int32_t value)
{
    for (int l = 0; l < 3; ++l)
        if ((levels & (1u << l)) && thresholds[l] < value) thresholds[l] = value;
}

void LogSelection::disable_from(unsigned levels, int32_t value)
{
    // INT32_MIN has no value below it, so the subtraction is left out there to avoid signed
    // overflow. Otherwise value 3 gives limit 2: entries of value 2 still pass, those of 3 do not.
    int32_t limit = value == INT32_MIN ? INT32_MIN : value - 1;
    for (int l = 0; l < 3; ++l)
        if ((levels & (1u << l)) && thresholds[l] > limit) thresholds[l] = limit;
}

// A null name is looked up as the empty one. The two special selections have fixed addresses, so
// they are returned without the lock.
LogSelection* log_selection(const char* name)
{
    std::string key = name ? name : "";
    Selections& s = selections_();
    if (key == "!") return &s.master;
    if (key == "*") return &s.fallback;
    platform::LockGuard guard(log_lock());
    auto it = s.by_name.find(key);
    return it == s.by_name.end() ? nullptr : &it->second;
}

LogSelection& log_selection_for(const char* name)
{
    std::string key = name ? name : "";
    Selections& s = selections_();
    if (key == "!") return s.master;
    if (key == "*") return s.fallback;
    platform::LockGuard guard(log_lock());
    // The default is copied only when the name is new. Later changes to the default do not reach
    // the copy, except through a "*" section of a selection text.
    return s.by_name.try_emplace(key, s.fallback).first->second;
}

void configure_log_channel(const char* name, unsigned levels, int32_t value)
{
    platform::LockGuard guard(log_lock());
    log_selection_for(name).disable_from(levels, value);
}

LogSuppressionScope::LogSuppressionScope() { ++suppression_; }
LogSuppressionScope::~LogSuppressionScope() { --suppression_; }
bool LogSuppressionScope::active() { return suppression_ > 0; }

// ---------------------------------------------------------------------------------------------
// Selection text

namespace {

// Only level affects how a value is applied; after any other token a value concerns all three
// levels.
enum class Token { end, name, level, value, directive, ignored };

// A value: "+*" (all on), "-*", or a signed decimal number.
struct Value {
    bool    star = false;
    bool    negative = false;
    int64_t number = 0;
};

// Takes the text in one pass. For "[orvel.io] w-2" and a newline, the name is registered, "w"
// selects level 1, and "-2" lowers that threshold to 1, so warnings of value 1 pass and those of 2
// do not.
class SelectionReader {
public:
    explicit SelectionReader(std::istream& in) : in_(in) {}

    std::vector<std::string> run();

private:
    // Characters are consumed through here, so that line_ stays right for the warnings.
    int  get() { int c = in_.get(); if (c == '\n') ++line_; return c; }
    int  peek() { return in_.peek(); }
    void skip_line() { int c; while ((c = get()) != EOF && c != '\n') {} }
    void skip_blanks() { while (peek() != EOF && std::isspace(peek())) get(); }
    std::string read_name();
    // Reads the value after its sign (-1, +1, or 0 for none); false when the text ended before
    // the value or its digits ran to the end of the text.
    bool read_value(int sign, Value& value);
    void apply(const Value& value);

    std::istream&            in_;
    int                      line_ = 1;
    std::string              current_ = "";
    Token                    previous_ = Token::end;
    int                      previous_level_ = 0;
    std::vector<std::string> warnings_;
};

// A character without a special meaning stands for itself, which lets a name contain "]" or a
// quote after a backslash.
char unescape_(int c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default:  return static_cast<char>(c);
    }
}

// Called after "[" is consumed. Without quotes, blanks before the "]" belong to the name; an
// unescaped "]" ends a quoted name too. At the end of the text the part read so far is the name.
std::string SelectionReader::read_name()
{
    while (peek() == ' ' || peek() == '\t') get();
    int quote = 0;
    if (peek() == '"' || peek() == '\'') quote = get();
    std::string name;
    for (;;) {
        int c = get();
        if (c == EOF || c == ']') return name;
        if (quote && c == quote) break;
        if (c == '\\') {
            c = get();
            if (c == EOF) return name;
            name += unescape_(c);
        } else {
            name += static_cast<char>(c);
        }
    }
    while (peek() == ' ' || peek() == '\t') get();
    get();  // the closing "]"
    return name;
}

bool SelectionReader::read_value(int sign, Value& value)
{
    skip_blanks();
    value.negative = sign < 0;
    if (peek() == EOF) return false;
    if (peek() != '*' && !std::isdigit(peek())) {
        // Another character reads as "*" with the sign: "+*", "-*", or unsigned "*", which is 0.
        value.star = sign != 0;
        value.number = 0;
        // The character is not consumed, so run reads it as the next token: in "+ [net]" the "+"
        // means all on and "[" still starts a name.
        return true;
    }
    if (peek() == '*') {
        get();
        // A written "*" needs no sign: "=*" also means all on.
        value.star = true;
        return true;
    }
    int64_t n = 0;
    while (peek() != EOF && std::isdigit(peek())) {
        n = n * 10 + (get() - '0');
        // Clamping at each digit keeps the product within 64 bits however long the number is, and
        // lets apply narrow it to 32 bits.
        if (n > INT32_MAX) n = INT32_MAX;
    }
    value.number = n;
    return peek() != EOF;
}

void SelectionReader::apply(const Value& value)
{
    // A level word covers just the value right after it: in "w+2 -1" the first value changes
    // warnings, the second all three levels.
    unsigned levels = previous_ == Token::level ? 1u << previous_level_ : 7u;
    LogSelection& s = log_selection_for(current_.c_str());
    for (int l = 0; l < 3; ++l) {
        if (!(levels & (1u << l))) continue;
        int32_t& t = s.thresholds[l];
        if (value.star) {
            // "-*" stops at -1, which shuts out entries of value 0 and above; a threshold already
            // lower is kept.
            if (!value.negative) t = INT32_MAX;
            else if (t > -1) t = -1;
        } else if (value.number == 0) {
            // Zero sets the threshold exactly, whatever the sign; other numbers only move it in
            // one direction.
            t = 0;
        } else if (!value.negative) {
            if (t < value.number) t = static_cast<int32_t>(value.number);
        } else {
            int32_t limit = static_cast<int32_t>(value.number - 1);
            if (t > limit) t = limit;
        }
    }
    if (current_ == "*") {
        Selections& all = selections_();
        // Replaces what earlier sections set for registered names, so a "*" section belongs before
        // the named ones. The master selection is not in the map and keeps its thresholds.
        for (auto& [name, selection] : all.by_name) selection = all.fallback;
    }
}

std::vector<std::string> SelectionReader::run()
{
    platform::LockGuard guard(log_lock());
    for (;;) {
        skip_blanks();
        int c = get();
        if (c == EOF) break;
        Token token = Token::ignored;
        if (c == '[') {
            current_ = read_name();
            // Registers the name even if no value follows, with the default selection as it stands
            // at this point.
            if (current_ != "*" && current_ != "!") log_selection_for(current_.c_str());
            token = Token::name;
        } else if (c == 'e' || c == 'w' || c == 'i') {
            // The first letter alone decides: "e" and "error" read the same, and "i" stands for
            // messages.
            previous_level_ = c == 'e' ? 0 : c == 'w' ? 1 : 2;
            while (peek() != EOF && std::isalpha(peek())) get();
            token = Token::level;
        } else if (c == '*') {
            apply(Value{true, false, 0});
            token = Token::value;
        } else if (c == '=' || c == '+' || c == '-') {
            int sign = c == '+' ? 1 : c == '-' ? -1 : 0;
            if (sign && peek() == '=') {
                // "+=" and "-=" have no meaning: the whole line is left out.
                warnings_.push_back("line " + std::to_string(line_) + ": '" +
                                    static_cast<char>(c) + "=' is not supported; line ignored");
                skip_line();
                // Forgets a level word before the operator, so it cannot narrow a value on a later
                // line.
                previous_ = Token::ignored;
                continue;
            }
            if (!sign) {
                skip_blanks();
                // "=-3" therefore reads as "-3".
                if (peek() == '+' || peek() == '-') sign = get() == '-' ? -1 : 1;
            }
            Value value;
            if (!read_value(sign, value)) break;
            apply(value);
            token = Token::value;
        } else if (c == ';') {
            skip_line();
            // previous_ is left alone, so a level word before a comment still applies to a value
            // after it.
            continue;
        } else if (c == '/') {
            if (get() == '/') {
                skip_line();
                continue;
            }
        } else if (c == '#') {
            skip_line();
            token = Token::directive;
        }
        if (in_.bad()) break;
        previous_ = token;
    }
    return warnings_;
}

}  // namespace

std::vector<std::string> apply_log_selection_text(std::istream& in)
{
    return SelectionReader(in).run();
}

void load_log_ini()
{
    // The file layer's own entries while the file is read come back here; they are suppressed.
    if (LogSuppressionScope::active()) return;
    static std::once_flag once;
    std::vector<std::string> warnings;
    std::string path;
    // Returning early from the lambda still counts as done, so a file that cannot be opened is not
    // tried again.
    std::call_once(once, [&] {
        LogSuppressionScope quiet;
        io::File file;
        if (!io::open_with_fallbacks(file, log_ini_file_name(), io::mode_in, &path)) return;
        std::string text;
        char chunk[4096];
        while (size_t n = file.read(chunk, sizeof chunk)) text.append(chunk, n);
        std::istringstream in(text);
        warnings = apply_log_selection_text(in);
    });
    // Logged after call_once, when the suppression has ended and an entry that comes back to
    // load_log_ini finds the once flag already set. The list is local, so only the thread that
    // read the file has warnings to log.
    for (const std::string& w : warnings)
        warning_log().entry() << "'" << path << "' " << w << std::endl;
}

}  // namespace orvel
