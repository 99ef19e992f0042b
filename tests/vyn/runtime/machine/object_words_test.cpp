// Execution, reference, object, class and member words, built from tokens; the input that the
// member words read comes from a stand-in compiler.
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/vyn/runtime/machine/words_fixture.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/object_words.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn::test {
namespace {

using Cells = std::vector<std::uint32_t>;

// An idle compiler whose input is a list of tokens.
class InputCompiler final : public BootCompilerServices {
public:
    // Tokens are taken from the front, so a test lists them in the order in which its words run.
    std::deque<std::string> input;
    std::vector<std::string> generated;
    // Hands out one token per call and returns its length. A token longer than the buffer is cut:
    // with a size of 4, "glob" becomes "glo" and the result is 3.
    int name_read(char* buffer, int size) override
    {
        // An exhausted list gives an empty name of length 0, which the member words report as
        // ERR_NULL_POINTER.
        if (input.empty()) {
            buffer[0] = 0;
            return 0;
        }
        std::snprintf(buffer, std::size_t(size), "%s", input.front().c_str());
        input.pop_front();
        return int(std::strlen(buffer));
    }
    // Records which word asked for code instead of generating it, so the compiling tests can check
    // the calls.
    void member_compile(const char* token) override { generated.push_back(token); }
};

// The values that words hand to the literal hook while compiling, in order.
std::vector<std::uint32_t> g_literals;

// Sets up two classes and one object of the derived class as plain records, and replaces the
// compiler and the literal hook with recorders. Tests then run tokens and compare the data stack,
// listed top first.
class ObjectWords : public WordsTest {
protected:
    void SetUp() override
    {
        WordsTest::SetUp();
        set_compiler_services(&compiler_);
        g_literals.clear();
        object_word_hooks().compile_literal = [](std::uint32_t v) { g_literals.push_back(v); };
        // Class B {x}; class D : B {y, z}: D's layout is x, y, z, its own members y and z.
        x_ = {nullptr, 0, 4, name_intern("x"), 0, nullptr, 0};
        z_ = {nullptr, 0, 4, name_intern("z"), 0, nullptr, 0};
        y_ = {&z_, 0, 4, name_intern("y"), 0, nullptr, 0};
        // D needs its own record for x: the records are chained, and here x is followed by y and
        // z, while in B the chain ends after x. The y and z records differ only in name and link,
        // so a field's offset follows from the sizes ahead of it: x 0, y 4, z 8.
        dx_ = {&y_, 0, 4, name_intern("x"), 0, nullptr, 0};
        base_.flags = std::uint32_t(KIND_CLASS) | TYPE_CLASS;
        base_.members = base_.own_members = &x_;
        derived_.flags = std::uint32_t(KIND_CLASS) | TYPE_CLASS;
        derived_.members = &dx_;
        // Starting the chain at y leaves out the inherited x, which is how the words for own
        // members tell the two apart.
        derived_.own_members = &y_;
        base_entry_ = {nullptr, address_(&base_)};
        derived_.bases = derived_.bases_last = &base_entry_;
        // The block has 8 bytes of header and 12 for the three fields; the object's address is
        // that of the first field.
        std::uint32_t payload = obj_alloc(8 + 12, 0);
        obj_words(payload)[1] = address_(&derived_);
        object_ = payload + 8;
    }
    void TearDown() override
    {
        // The hooks, the compile state, the pending object and the compiler services are globals,
        // so what a test leaves in them would change the next one.
        object_word_hooks_reset();
        vyn_compile_state = 0;
        vyn_pending_object = 0;
        set_compiler_services(nullptr);
        WordsTest::TearDown();
    }
    // The cast compiles only where pointers fit in 32 bits, which the cells of the data stack need
    // anyway.
    template <class T> static std::uint32_t address_(T* p) { return reinterpret_cast<std::uint32_t>(p); }
    static std::string hex_(std::uint32_t v)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%X", v);
        return buffer;
    }
    // Runs the tokens with the given input for the words that read it.
    int run_with(const std::string& tokens, std::deque<std::string> input)
    {
        // Replaces what an earlier run left unread, so tokens never leak from one case into the
        // next.
        compiler_.input = std::move(input);
        return run(tokens);
    }

    InputCompiler compiler_;
    MemberRecord  x_{}, dx_{}, y_{}, z_{};
    TypeRecord    base_{}, derived_{};
    BaseEntry     base_entry_{};
    std::uint32_t object_ = 0;
};

// A pending object goes in front of the next call through an address; without one nothing is
// pushed.
TEST_F(ObjectWords, ThisAndCallsThroughAddresses)
{
    std::uint32_t callee = builder_.build("7");
    static std::uint32_t cell;
    cell = callee;
    // $THIS leaves the 5 on the stack and also makes it the pending object. $EXEC_FNC pushes it
    // once more before the callee adds 7, which gives 7, 5, 5 from the top, and then clears it.
    ASSERT_EQ(run("5 $THIS " + hex_(callee) + " $EXEC_FNC"), 0);
    EXPECT_EQ(stack(), (Cells{7, 5, 5}));
    EXPECT_EQ(vyn_pending_object, 0u);
    ASSERT_EQ(run(hex_(callee) + " $EXEC_FNC"), 0);
    EXPECT_EQ(stack(), Cells{7});
    // $EXEC_TY_FNC gets the address of a cell that holds the code address. The drop removes the 6
    // that $THIS left, so the 6 under the 7 can only be the pending object.
    ASSERT_EQ(run("6 $THIS drop " + hex_(address_(&cell)) + " $EXEC_TY_FNC"), 0);
    EXPECT_EQ(stack(), (Cells{7, 6}));
}

// Compound assignment: the operator gets the variable's value (and, for a binary one, the
// operand above it) and its result goes back into the variable.
TEST_F(ObjectWords, CompoundAssignmentThroughAnOperator)
{
    static std::uint32_t variable;
    variable = 41;
    std::uint32_t incr = builder_.build("$_vy_I_INCR");
    ASSERT_EQ(run(hex_(address_(&variable)) + " " + hex_(incr) + " $EXEC_UN_AS"), 0);
    EXPECT_TRUE(stack().empty());
    EXPECT_EQ(variable, 42u);
    // The operator sees the variable's 42 with the operand 5 above it. Nip removes the lower one,
    // so 5 is stored, and the 9 underneath stays untouched.
    std::uint32_t keep_operand = builder_.build("Nip");
    ASSERT_EQ(run("9 " + hex_(address_(&variable)) + " 5 " + hex_(keep_operand) + " $EXEC_BIN_AS"), 0);
    EXPECT_EQ(stack(), Cells{9});
    EXPECT_EQ(variable, 5u);
    // Dropping the operand 8 leaves the variable's own value 5 as the result, which shows that the
    // operand is the upper of the two cells.
    std::uint32_t keep_value = builder_.build("drop");
    ASSERT_EQ(run(hex_(address_(&variable)) + " 8 " + hex_(keep_value) + " $EXEC_BIN_AS"), 0);
    EXPECT_EQ(variable, 5u);
}

TEST_F(ObjectWords, MembersByNameWhileInterpreting)
{
    std::string obj = hex_(object_);
    // The class travels as decimal text, because the static forms read it from the compiler's
    // input and not from the stack.
    std::string cls = std::to_string(address_(&derived_));
    // Results are listed top first, so the last word's result comes first. $DHAS finds the
    // inherited x but not w, giving 0 above all bits set. $DOWN rejects x because it belongs to B
    // and accepts y, giving the reverse. $SHAS asks B for y, which only D has.
    struct Case {
        std::string              tokens;
        std::deque<std::string>  input;
        Cells                    top_first;
    } cases[] = {
        {obj + " .OD", {"z"}, {object_ + 8}},
        {obj + " .OD", {"x"}, {object_}},
        {obj + " .OS", {"0", cls, "y"}, {object_ + 4}},
        {obj + " &OS", {cls, "z"}, {object_ + 8}},
        {obj + " $DHAS " + obj + " $DHAS", {"x", "w"}, {0, 0xFFFFFFFF}},
        {obj + " $DOWN " + obj + " $DOWN", {"x", "y"}, {0xFFFFFFFF, 0}},
        {obj + " $SHAS", {std::to_string(address_(&base_)), "y"}, {0}},
        {obj + " $SOWN", {cls, "z"}, {0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run_with(c.tokens, c.input), 0) << c.tokens;
        EXPECT_EQ(stack(), c.top_first) << c.tokens;
    }
    static std::uint32_t variable;
    // &OD takes the address of a variable that holds the object, where .OD takes the object
    // itself.
    variable = object_;
    ASSERT_EQ(run_with(hex_(address_(&variable)) + " &OD", {"y"}), 0);
    EXPECT_EQ(stack(), Cells{object_ + 4});
}

// An unknown member raises -4 with the name key on top; while compiling, the code generator of
// the word runs instead.
TEST_F(ObjectWords, UnknownMembersAndCompiling)
{
    EXPECT_EQ(run_with(hex_(object_) + " .OD", {"nothing"}), ERR_UNKNOWN_WORD);
    ASSERT_FALSE(reports_.empty());
    EXPECT_NE(reports_.back().find("nothing"), std::string::npos) << reports_.back();
    // .CD takes the class from the stack where .OD takes an object; a missing name raises the same
    // error.
    EXPECT_EQ(run_with(hex_(address_(&derived_)) + " .CD", {"nothing"}), ERR_UNKNOWN_WORD);
    // With no input the name is empty, which is a different error from a name that isn't found.
    EXPECT_EQ(run_with(hex_(object_) + " .OD", {}), ERR_NULL_POINTER);
    vyn_compile_state = 1;
    EXPECT_EQ(run(hex_(object_) + " .OD .CS &CD $SOWN"), 0);
    // In the compiling state each word passes its own token on and reads no member name, so the
    // empty input raises no error here.
    EXPECT_EQ(compiler_.generated, (std::vector<std::string>{".OD", ".CS", "&CD", "$SOWN"}));
}

TEST_F(ObjectWords, AddressesAndDefinedNames)
{
    WordRecord* g = add_variable_word("glob", 1, 0, 0, 4, 4);
    ASSERT_NE(g, nullptr);
    // The words read one name each, in order: the data address of glob goes deepest, then all bits
    // set for the known name, and 0 on top for the unknown one.
    ASSERT_EQ(run_with("&G $DEFINED $DEFINED", {"glob", "glob", "no_such_word"}), 0);
    EXPECT_EQ(stack(), (Cells{0, 0xFFFFFFFF, word_data_cell(g)}));
    EXPECT_EQ(run_with("&G", {"no_such_word"}), ERR_UNKNOWN_WORD);
    vyn_compile_state = 1;
    ASSERT_EQ(run_with("&G $DEFINED", {"glob", "if_not_a_word"}), 0);
    EXPECT_EQ(stack(), Cells{});
    // While compiling, the results go to the literal hook and the data stack stays empty.
    EXPECT_EQ(g_literals, (std::vector<std::uint32_t>{word_data_cell(g), 0}));
}

// A name the compiler declared is defined unless it names a variable (kinds 223 and 225), whether
// or not the dictionary holds a word of it.
TEST_F(ObjectWords, DeclaredNamesOtherThanVariablesAreDefined)
{
    ident_context() = IdentContext{};
    ident_table_push(16);
    ident_new(IDENT_KIND_CLASS, name_intern("Cls"), 0);
    ident_new(IDENT_KIND_NAMESPACE, name_intern("Space"), 0);
    ident_new(IDENT_KIND_VARIABLE, name_intern("var"), 0);
    ident_new(IDENT_KIND_VARIABLE_B, name_intern("other_var"), 0);
    // The top of the stack belongs to the last name: Nothing, other_var and var give 0, while
    // Space and Cls give all bits set.
    int result = run_with("$DEFINED $DEFINED $DEFINED $DEFINED $DEFINED", {"Cls", "Space", "var", "other_var", "Nothing"});
    // The tables are reset before the result is checked, because a failing ASSERT leaves the test
    // at once and would keep the declared names for later tests.
    ident_tables_reset();
    ident_context() = IdentContext{};
    ASSERT_EQ(result, 0);
    EXPECT_EQ(stack(), (Cells{0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST_F(ObjectWords, StrongReferencesAndObjectTests)
{
    std::uint32_t* header = obj_words(object_ - 8);
    std::string obj = hex_(object_);
    // $STRONG+ leaves the object on the stack, so it can be applied twice in a row; the count goes
    // from 0 to 2.
    ASSERT_EQ(run(obj + " $STRONG+ $STRONG+"), 0);
    EXPECT_EQ(*header & OBJ_COUNT_MASK, 2u);
    ASSERT_EQ(run(obj + " $STRONG-"), 0);
    EXPECT_EQ(*header & OBJ_COUNT_MASK, 1u);
    static std::uint32_t variable;
    variable = 0;
    ASSERT_EQ(run(obj + " " + hex_(address_(&variable)) + " !STRONG"), 0);
    EXPECT_EQ(variable, object_);
    // Storing into a strong variable counts as a reference of its own: the count goes from 1 back
    // to 2.
    EXPECT_EQ(*header & OBJ_COUNT_MASK, 2u);
    EXPECT_EQ(run("1 0x1000 !STRONG"), ERR_NULL_POINTER);
    ASSERT_EQ(run(obj + " has_type 0x1234 has_type " + obj + " $TYPEOF " + obj + " $NO_DTOR $LOCK"), 0);
    // From the bottom: has_type is true for the object and 0 for 0x1234, then comes the object's
    // class, and the object itself, which $NO_DTOR and $LOCK leave in place while they set header
    // bits.
    EXPECT_EQ(stack(), (Cells{object_, address_(&derived_), 0, 0xFFFFFFFF}));
    EXPECT_TRUE(*header & 0x10000000u);
    EXPECT_TRUE(*header & 0x04000000u);
    // super accepts an object as well as a class record and gives B for both; an address that is
    // neither gives 0.
    ASSERT_EQ(run(obj + " super " + std::to_string(address_(&derived_)) + " super 0x100 super"), 0);
    EXPECT_EQ(stack(), (Cells{0, address_(&base_), address_(&base_)}));
}

// Deletion runs the class's destructor with the object on the data stack.
TEST_F(ObjectWords, DeletionRunsTheDestructor)
{
    static std::uint32_t destroyed;
    // The destructor's code stores the cell it finds on the stack, the object, into the static
    // variable, so the test can see that it ran and for which object.
    DestructorEntry dtor{nullptr, builder_.build(hex_(address_(&destroyed)) + " !W32"), DTOR_DESTRUCTOR, 0};
    derived_.destructors = &dtor;
    destroyed = 0;
    ASSERT_EQ(run(hex_(object_) + " $DELETE"), 0);
    EXPECT_EQ(destroyed, object_);
    EXPECT_TRUE(stack().empty());

    // The first object is gone after $DELETE, so $DELETE_VAR gets a new one. It deletes the object
    // its variable holds and then clears the variable.
    std::uint32_t payload = obj_alloc(8 + 12, 0);
    obj_words(payload)[1] = address_(&derived_);
    static std::uint32_t variable;
    variable = payload + 8;
    destroyed = 0;
    ASSERT_EQ(run(hex_(address_(&variable)) + " $DELETE_VAR"), 0);
    EXPECT_EQ(destroyed, payload + 8);
    EXPECT_EQ(variable, 0u);

    destroyed = 0;
    // $EXT_DTOR passes the native address to the destructor as it stands. The 5 alone on the stack
    // shows that the address and the type were both consumed.
    ASSERT_EQ(run("0x123456 " + hex_(address_(&derived_)) + " $EXT_DTOR 5"), 0);
    EXPECT_EQ(destroyed, 0x123456u);
    EXPECT_EQ(stack(), Cells{5});
    derived_.destructors = nullptr;
    // Without a destructor an ordinary class simply drops both cells; the same call for an
    // external class, below, is reported as an error.
    ASSERT_EQ(run("0x123456 " + hex_(address_(&derived_)) + " $EXT_DTOR"), 0);
    EXPECT_TRUE(stack().empty());
    derived_.flags |= TYPE_EXTERN;
    derived_.name = name_intern("Ext");
    reports_.clear();
    EXPECT_NE(run("0x123456 " + hex_(address_(&derived_)) + " $EXT_DTOR"), 0);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("called with undefined 'dtor'"), std::string::npos) << reports_[0];
}

TEST_F(ObjectWords, CreationNamesAndAttaching)
{
    // The fixture leaves size and name unset; here $NEW needs room for three 4-byte fields and
    // $NAMEOF needs a name to return.
    derived_.size = 12;
    derived_.name = name_intern("Derived");
    ASSERT_EQ(run("0 " + hex_(address_(&derived_)) + " 0 $NEW"), 0);
    ASSERT_EQ(stack().size(), 1u);
    std::uint32_t made = stack()[0];
    // The type word is masked because it can hold other bits beside the class address.
    EXPECT_EQ(obj_words(made - 8)[1] & TYPE_ADDRESS_MASK, address_(&derived_));
    static const char given[] = "given";
    // $NAMEOF takes a string below the object: a real object gives the name of its class, while
    // 0x1000 is no object and gives the string back. Interned names can be compared by address,
    // since the same text gives the same record.
    ASSERT_EQ(run(hex_(address_(given)) + " " + hex_(made) + " $NAMEOF"), 0);
    EXPECT_EQ(stack(), Cells{address_(name_intern("Derived"))});
    ASSERT_EQ(run(hex_(address_(given)) + " 0x1000 $NAMEOF"), 0);
    EXPECT_EQ(stack(), Cells{address_(given)});

    reports_.clear();
    static const char unknown[] = "NoSuchType";
    EXPECT_NE(run("0 " + hex_(address_(unknown)) + " 0 $NEW_STR"), 0);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("string type name"), std::string::npos) << reports_[0];
    EXPECT_NE(reports_[0].find("in 'new' not found"), std::string::npos) << reports_[0];

    reports_.clear();
    EXPECT_NE(run("0x123456 " + hex_(address_(&derived_)) + " attach"), 0);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("attach: class or array"), std::string::npos) << reports_[0];
    EXPECT_NE(reports_[0].find("must be external"), std::string::npos) << reports_[0];
    derived_.flags |= TYPE_EXTERN;
    ASSERT_EQ(run("0x123456 " + hex_(address_(&derived_)) + " attach"), 0);
    ASSERT_EQ(stack().size(), 1u);
    std::uint32_t attached = stack()[0];
    // The new object holds the native address in its first cell, and the indirect bit in its
    // header marks that.
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(attached), 0x123456u);
    EXPECT_TRUE(obj_words(attached - 8)[0] & OBJ_INDIRECT);

    reports_.clear();
    EXPECT_NE(run("0x1000 1 2 &MD"), 0);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("access to bad or deleted object (0x00001000)"), std::string::npos) << reports_[0];
}

// Values with their types: reference boxes, typed elements of one and two cells, stores by the
// element's type; an unreadable element reads as 0.
TEST_F(ObjectWords, ReferenceBoxesAndTypedElements)
{
    static TypeRecord int32{}, int64{};
    int32.flags = KIND_INT32;
    int32.size = 4;
    int64.flags = KIND_INT64;
    int64.size = 8;
    std::string i32 = hex_(address_(&int32)), i64 = hex_(address_(&int64));

    ASSERT_EQ(run("77 " + i32 + " $RAW>W 78 " + i32 + " $RAW>S"), 0);
    Cells boxes = stack();
    ASSERT_EQ(boxes.size(), 2u);
    // The box made first lies deeper, so boxes[1] holds 77 and boxes[0] holds 78. Both headers
    // carry 0x08000000, and $RAW>S adds 0x20000000.
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(boxes[1]), 77u);
    EXPECT_EQ(obj_words(boxes[1] - 8)[0] & 0x28000000u, 0x08000000u);
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(boxes[0]), 78u);
    EXPECT_EQ(obj_words(boxes[0] - 8)[0] & 0x28000000u, 0x28000000u);

    ASSERT_EQ(run("5 " + i32 + " $TYPED Y@"), 0);
    EXPECT_EQ(stack(), Cells{5});
    ASSERT_EQ(run("0x11 0x22 " + i64 + " $TYPED Y@"), 0);
    EXPECT_EQ(stack(), (Cells{0x22, 0x11}));
    static std::uint32_t variable;
    variable = 0;
    std::string var = hex_(address_(&variable));
    // The variable starts at 0, so !Y_EL makes a box for the two cells and stores its address
    // there. !DYN_EL then overwrites the box's value by the type the box itself carries, and Y@
    // reads back 0x33 with 0x44 on top.
    ASSERT_EQ(run("0x11 0x22 " + var + " " + i64 + " !Y_EL 0x33 0x44 " + var + " @ !DYN_EL " + var + " @ Y@"), 0);
    EXPECT_EQ(stack(), (Cells{0x44, 0x33}));
    // Cleared again so that the next store makes an Int32 box and doesn't meet the Int64 one.
    variable = 0;
    ASSERT_EQ(run("9 " + hex_(address_(&variable)) + " " + i32 + " !Y_EL"), 0);
    EXPECT_TRUE(stack().empty());
    ASSERT_NE(variable, 0u);
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(variable), 9u);
    // E@ turns the box and the 0 into the value 9; the second read, from 0x1000, gives 0 and
    // raises no error, unlike the store to that address at the end.
    ASSERT_EQ(run(hex_(variable) + " 0 E@ 0x1000 Y@"), 0);
    EXPECT_EQ(stack(), (Cells{0, 9}));

    // A class object is no box, so A@ gives back its address and not the contents.
    ASSERT_EQ(run(hex_(object_) + " A@"), 0);
    EXPECT_EQ(stack(), Cells{object_});
    EXPECT_EQ(run("1 0x1000 " + i32 + " !RAW_W"), ERR_NULL_POINTER);
}

// "code" finds a word by a name string: its code address, or 0.
TEST_F(ObjectWords, CodeOfANamedWord)
{
    static const char known[] = "StkRoll", unknown[] = "no_such_word";
    ASSERT_EQ(run(hex_(address_(known)) + " code " + hex_(address_(unknown)) + " code"), 0);
    WordRecord* roll = word_lookup("StkRoll");
    ASSERT_NE(roll, nullptr);
    // The unknown name was looked up last, so its 0 is on top of the code address.
    EXPECT_EQ(stack(), (Cells{0, roll->code}));
}

TEST_F(ObjectWords, NativeSwapOfTheTwoTopCells)
{
    // No tokens run here: the native function works directly on the saved data-stack pointer,
    // which therefore has to be set first.
    vyn_saved_dp = task_.dp_top;
    push_cell(1);
    push_cell(2);
    stack_swap_native();
    EXPECT_EQ(stack(), (Cells{1, 2}));
}

TEST_F(ObjectWords, UnhideShowsTheNextLookupOnly)
{
    ASSERT_EQ(run("$UNHIDE"), 0);
    // The lookup itself uses up the effect of $UNHIDE, so the order matters: the first call finds
    // the hidden word and the second no longer does.
    EXPECT_NE(word_lookup("$_vy_NOP"), nullptr);
    EXPECT_EQ(word_lookup("$_vy_NOP"), nullptr);
}

}  // namespace
}  // namespace vyn::test
