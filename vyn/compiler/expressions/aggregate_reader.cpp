// The aggregate readers "[]Y{", "[]T{" and "[]K{": they take their items from the word text after
// them and run each as word text, so that the build steps are compiled inside a function body and
// run at once outside.
#include <cstring>
#include <string>

#include "vyn/compiler/expressions/aggregates.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_interpreter.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/container_sets.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

bool code_byte_(char c) { return c >= 1 && c <= 7; }
bool stop_byte_(char c) { return c == ',' || c == '{' || c == '|' || c == '}' || c == 0; }

class ItemReader {
public:
    ItemReader() : at_(text_read_cursor()), end_(text_read_end()) {}

    // Blanks skipped; the byte that follows (0 at the end).
    char peek()
    {
        while (at_ < end_ && static_cast<unsigned char>(*at_) < '!' && static_cast<unsigned char>(*at_) >= 8) ++at_;
        return at_ < end_ ? *at_ : 0;
    }
    void skip() { if (at_ < end_) ++at_; }

    // One item into text: a nested aggregate with what follows it up to the next ',' or '}', or
    // the bytes up to the next stop byte. The stop byte is consumed and returned (0 at the end).
    char item(std::string& text)
    {
        text.clear();
        if (!peek()) return 0;
        if (end_ - at_ >= 2 && at_[0] == '[' && at_[1] == ']') {
            const char* start = at_;
            int depth = 0;
            while (at_ < end_ && *at_) {
                if (code_byte_(*at_)) {
                    at_ += 2;
                } else if (at_[0] == '[' && at_ + 1 < end_ && at_[1] == ']') {
                    ++depth;
                    at_ += 2;
                } else if (*at_++ == '}' && --depth == 0) {
                    break;
                }
            }
            text.assign(start, at_);
            text += ' ';
        }
        const char* start = at_;
        while (at_ < end_ && !stop_byte_(*at_)) at_ += code_byte_(*at_) ? 2 : 1;
        if (at_ > end_) at_ = end_;
        text.append(start, at_);
        char stop = at_ < end_ ? *at_ : 0;
        if (stop) ++at_;
        return stop;
    }

private:
    const char*& at_;
    const char*  end_;
};

// Runs (or, while compiling, compiles) a piece of word text; an error unwinds to the reader's
// caller.
void run_(const std::string& text)
{
    if (text.find_first_not_of(' ') == std::string::npos) return;
    if (interpret_text(text.c_str(), static_cast<std::uint32_t>(text.size()))) abort_to_guard();
}

// Reads and runs n items; the byte that ended the last.
char items_(ItemReader& r, int n)
{
    std::string text;
    char stop = 0;
    for (int i = 0; i < n; ++i) {
        stop = r.item(text);
        run_(text);
    }
    return stop;
}

// A build step: the primitive's hidden "$" alias.
void step_(const char* name)
{
    std::uint32_t& flags = cctx().flags;
    std::uint32_t saved = flags & CFLAG_HIDDEN;
    flags |= CFLAG_HIDDEN;
    int code = interpret_text(name, static_cast<std::uint32_t>(std::strlen(name)));
    flags = (flags & ~std::uint32_t(CFLAG_HIDDEN)) | saved;
    if (code) abort_to_guard();
}

void typed_or_table_(bool table)
{
    ItemReader r;
    items_(r, 2);
    step_(table ? "$_vynRtTblAggrBeg" : "$_vynRtTypedAggrBeg");
    for (char next = r.peek(); next && next != '}'; next = r.peek()) {
        items_(r, table ? 4 : 2);
        step_(table ? "$_vynRtTblAggrAddEl" : "$_vynRtTypedAggrAddEl");
    }
    if (r.peek() == '}') r.skip();
    step_(table ? "$_vynRtTblAggrEnd" : "$_vynRtTypedAggrEnd");
}

void list_()
{
    ItemReader r;
    step_("$_vynRtLstAggrBeg");
    std::string text;
    for (char next = r.peek(); next && next != '}'; next = r.peek()) {
        if (next == '|') {
            // The tail: one more element, the list the others are put in front of.
            r.skip();
            if (r.peek() == ',') r.skip();
            if (r.peek() == '}' || !r.peek()) break;
            items_(r, 1);
            r.item(text);   // its type
            if (r.peek() != '}') {
                vyn_raise(-115);
                return;
            }
            r.skip();
            step_("$_vynRtLstAggrTail");
            return;
        }
        items_(r, 2);
        step_("$_vynRtLstAggrAddEl");
    }
    if (r.peek() == '}') r.skip();
    step_("$_vynRtLstAggrEnd");
}

}  // namespace

void aggregate_text_read(int kind)
{
    switch (kind) {
    case AGGREGATE_TYPED: typed_or_table_(false); break;
    case AGGREGATE_TABLE: typed_or_table_(true); break;
    default: list_(); break;
    }
}

void FrontCompilerServices::aggregate_literal(int kind) { aggregate_text_read(kind); }
namespace {

// The dynamic array type of an element type (a kind below 0x100: its built-in type): the result
// type of set operations on fixed arrays, and of binary reads into an unset array.
std::uint32_t dynamic_array_type_(std::uint32_t element)
{
    if (element < 0x100) element = kind_type(static_cast<int>(element));
    return reinterpret_cast<std::uint32_t>(array_instance(0, element, 0, 0));
}

}  // namespace

void aggregates_install() { set_dynamic_array_type_hook(dynamic_array_type_); }

}  // namespace vyn
