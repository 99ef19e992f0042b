// The XML serializer: byte queue, tokenizer and re-indenting formatter.
#include "foundation/xml/serializer.h"

#include "platform/code_page.h"
#include "platform/xml_dom.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace orvel::xml {

using namespace orvel::platform;

namespace {

enum TokenKind {
    end_of_input = 0,
    declaration_start = 1,  // "<?xml"
    declaration_end = 2,    // "?>"
    start_tag = 3,          // "<" name
    text = 4,
    end_tag = 5,            // "</" name ">"
    tag_close = 6,          // ">"
    empty_tag_close = 7,    // "/>"
    attribute_name = 8,     // name "="
    attribute_value = 9,    // quoted value
    comment = 10,           // "<!--" body "-->"
    markup = 11,            // processing instruction, CDATA section or document type, verbatim
};

struct Token {
    TokenKind   kind = end_of_input;
    std::string text;
};

bool is_blank_(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The document's text as the tokenizer reads it: single-byte or UTF-8 text as it comes; UTF-16,
// told by its byte-order mark or its first character '<', decoded to UTF-8. The form is known
// once the first byte has been asked for.
class Text_ {
public:
    explicit Text_(Serializer& in) : in_(in) {}

    int peek()
    {
        fill_();
        return at_ < pending_.size() ? static_cast<unsigned char>(pending_[at_]) : -1;
    }
    int get()
    {
        int c = peek();
        if (c >= 0) ++at_;
        return c;
    }

    bool utf16() const { return utf16_; }
    bool little_endian() const { return little_; }
    bool marked() const { return marked_; }

private:
    void fill_()
    {
        if (at_ < pending_.size()) return;
        pending_.clear();
        at_ = 0;
        if (!started_) {
            started_ = true;
            std::string head;
            for (int c; head.size() < 2 && (c = in_.get()) >= 0;) head += char(c);
            Utf16Start form = utf16_start(head);
            utf16_ = form.utf16;
            little_ = form.little_endian;
            marked_ = form.mark > 0;
            if (!utf16_) {
                pending_ = head;
                return;
            }
            if (!marked_) {
                pending_ = "<";
                return;
            }
        }
        if (!utf16_) {
            int c = in_.get();
            if (c >= 0) pending_ += char(c);
            return;
        }
        int unit = held_ >= 0 ? held_ : unit_();
        held_ = -1;
        if (unit < 0) return;
        std::u16string units(1, char16_t(unit));
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            int low = unit_();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                units += char16_t(low);
            } else {
                held_ = low;
            }
        }
        pending_ = utf8_from_utf16(units);
    }

    // The next 16-bit unit; -1 at the end (an odd last byte is dropped).
    int unit_()
    {
        int a = in_.get(), b = a < 0 ? -1 : in_.get();
        if (b < 0) return -1;
        return little_ ? (a | b << 8) : (a << 8 | b);
    }

    Serializer& in_;
    std::string pending_;  // decoded bytes not yet taken
    size_t      at_ = 0;
    bool        started_ = false;
    bool        utf16_ = false;
    bool        little_ = true;
    bool        marked_ = false;
    int         held_ = -1;  // a unit read after a high surrogate that did not pair with it
};

// The output in the form of the input: UTF-16 text is encoded back, in the same byte order and
// with a byte-order mark when the input had one.
class Output_ {
public:
    Output_(std::ostream& out, const Text_& form) : out_(out), form_(form) {}

    Output_& operator<<(std::string_view text)
    {
        if (!form_.utf16()) {
            out_.write(text.data(), std::streamsize(text.size()));
            return *this;
        }
        std::string bytes;
        if (form_.marked() && !marked_) {
            marked_ = true;
            bytes += form_.little_endian() ? "\xFF\xFE" : "\xFE\xFF";
        }
        bytes += utf16_bytes_from_utf8(text, form_.little_endian());
        out_.write(bytes.data(), std::streamsize(bytes.size()));
        return *this;
    }
    Output_& operator<<(char c) { return *this << std::string_view(&c, 1); }

    // Indentation stops growing at the parser's nesting limit, so that a deeper document (only
    // one built in memory can be) costs output linear in its size.
    void indent(int depth)
    {
        static const std::string spaces(2 * xml_depth_limit, ' ');
        depth = std::min(depth, int(xml_depth_limit));
        if (depth > 0) *this << std::string_view(spaces.data(), 2 * size_t(depth));
    }

    void flush() { out_.flush(); }

private:
    std::ostream& out_;
    const Text_&  form_;
    bool          marked_ = false;
};

// Splits the document's text into tokens. Outside tags only '<' is markup, so text is taken
// whole whatever bytes it starts with; processing instructions, CDATA sections and document
// types are kept byte for byte.
class Tokenizer_ {
public:
    explicit Tokenizer_(Text_& source) : in_(source) {}

    Token next()
    {
        for (;;) {
            int c = in_.get();
            if (c < 0) return {};
            if (is_blank_(c)) continue;
            if (c == '<') return markup_();
            if (!in_tag_) return text_(c);
            switch (c) {
            case '?':
                if (in_.peek() == '>' || in_.peek() < 0) {
                    in_.get();
                    in_tag_ = false;
                    return {declaration_end, "?>"};
                }
                in_.get();
                continue;
            case '/':
                if (in_.get() == '>') {
                    in_tag_ = false;
                    return {empty_tag_close, "/>"};
                }
                continue;
            case '>': in_tag_ = false; return {tag_close, ">"};
            case '"':
            case '\'': return value_(char(c));
            default: return attribute_(c);
            }
        }
    }

private:
    Token markup_()
    {
        int c = in_.get();
        if (c < 0) return {};
        if (c == '!') {
            if (in_.peek() == '-') return comment_();
            return declaration_markup_();
        }
        if (c == '?') return instruction_();
        Token t;
        if (c == '/') {
            t.kind = end_tag;
            t.text = "</";
            while ((c = in_.get()) >= 0 && c != '>') t.text += char(c);
            t.text += '>';
            return t;
        }
        t.kind = start_tag;
        t.text = "<";
        t.text += char(c);
        while ((c = in_.peek()) >= 0 && c != '/' && c != '>' && !is_blank_(c)) t.text += char(in_.get());
        in_tag_ = true;
        return t;
    }

    Token comment_()
    {
        in_.get();  // the first '-' was peeked
        in_.get();  // the second
        std::string body;
        for (int c; (c = in_.get()) >= 0;) {
            if (c == '\r') {
                if (in_.peek() == '\n') in_.get();
                c = '\n';
            }
            body += char(c);
            if (body.size() >= 3 && body.compare(body.size() - 3, 3, "-->") == 0) {
                body.resize(body.size() - 3);
                return {comment, "<!--" + body + "-->"};
            }
        }
        return {};
    }

    // "<!" not starting a comment: a CDATA section up to "]]>", or a document type up to the
    // '>' that is outside quotes and outside its internal subset. Comments and instructions of
    // the subset are passed whole: a quote or bracket in them is no markup.
    Token declaration_markup_()
    {
        Token t{markup, "<!"};
        int   c;
        while (t.text.size() < 9 && (c = in_.peek()) >= 0 && c != '>' &&
               std::string("<![CDATA[").compare(0, t.text.size() + 1, t.text + char(c)) == 0) {
            t.text += char(in_.get());
        }
        if (t.text == "<![CDATA[") {
            while ((c = in_.get()) >= 0) {
                t.text += char(c);
                if (t.text.size() >= 12 && t.text.compare(t.text.size() - 3, 3, "]]>") == 0) return t;
            }
            return {};
        }
        int              subset = 0;
        char             quote = 0;
        std::string_view passing;     // the end of the comment or instruction being passed
        size_t           passed = 0;  // where it began
        auto ends_with = [&](std::string_view end, size_t from) {
            return t.text.size() >= from + end.size() &&
                   t.text.compare(t.text.size() - end.size(), end.size(), end) == 0;
        };
        while ((c = in_.get()) >= 0) {
            t.text += char(c);
            if (!passing.empty()) {
                if (ends_with(passing, passed)) passing = {};
            } else if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (subset > 0 && ends_with("<!--", 0)) {
                passing = "-->", passed = t.text.size();
            } else if (subset > 0 && ends_with("<?", 0)) {
                passing = "?>", passed = t.text.size();
            } else if (c == '"' || c == '\'') {
                quote = char(c);
            } else if (c == '[') {
                ++subset;
            } else if (c == ']' && subset > 0) {
                --subset;
            } else if (c == '>' && subset == 0) {
                return t;
            }
        }
        return {};
    }

    // The declaration "<?xml ...?>" is taken apart like a tag; every other instruction is kept.
    Token instruction_()
    {
        std::string target;
        int         c;
        while ((c = in_.peek()) >= 0 && !is_blank_(c) && c != '?' && c != '>') target += char(in_.get());
        if (target == "xml") {
            in_tag_ = true;
            return {declaration_start, "<?xml"};
        }
        Token t{markup, "<?" + target};
        while ((c = in_.get()) >= 0) {
            t.text += char(c);
            if (c == '>' && t.text.size() >= 4 && t.text[t.text.size() - 2] == '?') return t;
        }
        return {};
    }

    Token text_(int first)
    {
        Token t{text, std::string(1, char(first))};
        for (int c; (c = in_.peek()) >= 0 && c != '<';) t.text += char(in_.get());
        while (!t.text.empty() && (t.text.back() == ' ' || t.text.back() == '\r' ||
                                   t.text.back() == '\n')) {
            t.text.pop_back();
        }
        return t;
    }

    Token value_(char quote)
    {
        Token t{attribute_value, std::string(1, quote)};
        int   c;
        while ((c = in_.get()) >= 0 && c != quote) t.text += char(c);
        t.text += quote;
        return t;
    }

    // An attribute name ends at its first blank; the rest up to '=' is dropped.
    Token attribute_(int first)
    {
        Token t{attribute_name, std::string(1, char(first))};
        bool  ended = false;
        int   c;
        while ((c = in_.get()) >= 0 && c != '=') {
            if (is_blank_(c)) ended = true;
            if (!ended) t.text += char(c);
        }
        t.text += '=';
        return t;
    }

    Text_& in_;
    bool   in_tag_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Serializer
// ---------------------------------------------------------------------------------------------

Serializer::Serializer(std::ostream& output, const int* option)
    : output_(&output), attributes_inline_(option != nullptr && *option == 1)
{
}

Serializer::Serializer(std::istream& input) : input_(&input) {}

Serializer::~Serializer()
{
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            finished_ = true;
        }
        ready_.notify_all();
        worker_.join();
    }
}

HRESULT Serializer::Read(void* buffer, uint32_t count, uint32_t* read_out)
{
    if (buffer == nullptr || read_out == nullptr) return STG_E_INVALIDPOINTER;
    *read_out = 0;
    if (input_ == nullptr) return S_FALSE;
    input_->read(static_cast<char*>(buffer), std::streamsize(count));
    *read_out = uint32_t(input_->gcount());
    return S_OK;
}

HRESULT Serializer::Write(const void* buffer, uint32_t count, uint32_t* written_out)
{
    if (buffer == nullptr || written_out == nullptr) return STG_E_INVALIDPOINTER;
    if (output_ == nullptr) return STG_E_CANTSAVE;
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { run_(); });
        } catch (const std::exception&) {
            *written_out = 0;
            return S_OK;
        }
    }
    const char* bytes = static_cast<const char*>(buffer);
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.insert(queue_.end(), bytes, bytes + count);
        finished_ = false;
    }
    ready_.notify_all();
    *written_out = count;
    return S_OK;
}

// Moves everything queued into the worker's share; waits while the queue is empty and not
// finished. False at the end of input.
bool Serializer::fill_()
{
    std::unique_lock<std::mutex> hold(lock_);
    ready_.wait(hold, [this] { return !queue_.empty() || finished_; });
    if (queue_.empty()) return false;
    taken_.swap(queue_);
    return true;
}

int Serializer::peek()
{
    if (taken_.empty() && !fill_()) return -1;
    return static_cast<unsigned char>(taken_.front());
}

int Serializer::get()
{
    if (taken_.empty() && !fill_()) return -1;
    int c = static_cast<unsigned char>(taken_.front());
    taken_.pop_front();
    return c;
}

// The formatter. Depth 0 is the top level; elements open a level at their start tag and close
// it at their end tag or "/>". Kept as a loop over a depth count, so no input can make it
// recurse; input that ends early simply ends the output.
void Serializer::run_()
{
    Text_      source(*this);
    Output_    out(*output_, source);
    Tokenizer_ tokens(source);
    int           depth = 0;
    bool          in_declaration = false;
    for (Token t = tokens.next(); t.kind != end_of_input; t = tokens.next()) {
        if (in_declaration) {
            switch (t.kind) {
            case declaration_start:
            case declaration_end:
                out << t.text << '\n';
                in_declaration = false;
                break;
            case attribute_value: out << t.text; break;
            case comment: break;
            default: out << ' ' << t.text; break;
            }
            continue;
        }
        if (depth == 0) {
            out << t.text;
            if (t.kind == declaration_start) {
                in_declaration = true;
            } else if (t.kind == start_tag) {
                depth = 1;
            } else {
                out << '\n';
                out.flush();
            }
            continue;
        }
        switch (t.kind) {
        case start_tag:
            out.indent(depth);
            out << t.text;
            ++depth;
            break;
        case text:
        case comment:
        case markup:
        case declaration_start:
        case declaration_end:
            out.indent(depth);
            out << t.text << '\n';
            out.flush();
            break;
        case end_tag:
            out.indent(depth - 1);
            out << t.text << '\n';
            --depth;
            break;
        case tag_close: out << t.text << '\n'; break;
        case empty_tag_close:
            out << t.text << '\n';
            --depth;
            break;
        case attribute_name:
            if (attributes_inline_) {
                out << ' ' << t.text;
            } else {
                out << '\n';
                out.indent(depth);
                out << t.text;
            }
            break;
        case attribute_value: out << t.text; break;
        case end_of_input: break;
        }
    }
    out.flush();
}

}  // namespace orvel::xml
