// Saving and loading an AI: the stack's order and states, restarted from their routines'
// beginnings; damaged streams keep what was read.
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/io/factory.h"
#include "tests/game/ai/ai_fixture.h"
#include "tests/game/logic/save_identities.h"

namespace orvel::ek::test {
namespace {

Factory<TestSubject> test_subject_factory;

class AiVynPersist : public AiFixture {
protected:
    void SetUp() override
    {
        AiFixture::SetUp();
        subject = add_subject();
        ai = adopt_ai(*subject);
    }
    // The subject's record, then the AI's.
    static std::string saved(TestSubject* who, AiVyn& what)
    {
        std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
        io::OStream    out(&buffer);
        out.write_object(who, who->stored_type());
        what.save(out);
        std::string bytes = buffer.str();
        replace_identity(bytes, static_cast<io::Object*>(who), "SUBJ");
        return bytes;
    }
    // Reads the subject, then loads a new AI; the subject read is owned by `loaded_subject`.
    std::unique_ptr<AiVyn> loaded(const std::string& bytes, bool raising = true)
    {
        std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
        io::IStream    in(&buffer);
        if (!raising) in.exceptions(0);
        loaded_subject.reset(dynamic_cast<TestSubject*>(in.read_object()));
        auto fresh = std::make_unique<AiVyn>();
        fresh->load(in);
        return fresh;
    }
    TestSubject*                 subject = nullptr;
    AiVyn*                       ai = nullptr;
    std::unique_ptr<TestSubject> loaded_subject;
};

TEST_F(AiVynPersist, ThreeActionsKeepTheirOrderAndRestartFromTheirBeginnings)
{
    uint32_t bottom = make_action("bottom"), middle = make_action("middle"), top = make_action("top", 0, 100);
    call("set_reactions", {"Ptr", "Int", "Int", "Int"}, {top, 0, 0, 0});
    ai->push_action(bottom, false);
    ai->update();
    ai->push_action(middle, true);
    ai->update();
    ai->push_action(top, false);
    ai->update();   // "action_run" returns: terminated
    ai->update();   // "action_run_on_terminate" runs
    ai->set_paused(true);
    ASSERT_EQ(ai->actions().size(), 3u);
    EXPECT_EQ(ai->actions().front()->state, AiVynAction::terminating);
    EXPECT_EQ(of("act_runs", bottom), 1);
    EXPECT_EQ(of("act_runs", middle), 1);
    EXPECT_EQ(of("act_terms", top), 1);

    std::string bytes = saved(subject, *ai);
    auto        copy = loaded(bytes);
    ASSERT_TRUE(loaded_subject);
    EXPECT_EQ(copy->subject(), static_cast<SubjectI*>(loaded_subject.get()));
    EXPECT_TRUE(copy->is_paused());
    EXPECT_FALSE(copy->is_frozen());
    std::vector<uint32_t> order;
    for (const AiVyn::Action& a : copy->actions()) order.push_back(a->object.get());
    EXPECT_EQ(order, (std::vector<uint32_t>{top, middle, bottom}));
    EXPECT_EQ(copy->actions().front()->state, AiVynAction::terminating);
    EXPECT_TRUE(copy->actions().back()->state == AiVynAction::running);
    EXPECT_TRUE((*std::next(copy->actions().begin()))->modal);

    EXPECT_EQ(saved(loaded_subject.get(), *copy), bytes);

    // Each task starts its routine anew.
    for (const AiVyn::Action& a : copy->actions()) a->live_task()->run();
    EXPECT_EQ(of("act_runs", bottom), 2);
    EXPECT_EQ(of("act_runs", middle), 2);
    EXPECT_EQ(of("act_terms", top), 2);
    EXPECT_EQ(of("act_runs", top), 1);
}

// Each action's bytes: version 0, the state's low byte, the script object, modal, stop requested;
// before the count the paused and frozen bytes.
TEST_F(AiVynPersist, ActionFieldsAreSavedInTheirOrder)
{
    const struct {
        bool modal, stop, paused;
    } cases[] = {{true, false, false}, {false, true, true}};
    for (const auto& c : cases) {
        AiVyn lone;
        lone.push_action(make_action("a"), c.modal);
        lone.actions().front()->stop_requested = c.stop;
        lone.set_paused(c.paused);
        std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
        io::OStream    out(&buffer);
        lone.save(out);
        const std::string bytes = buffer.str();
        const size_t      count_at = bytes.size() - 8 - 4;   // the count, then one action of 8 bytes
        int32_t           count = 0;
        std::memcpy(&count, bytes.data() + count_at, 4);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(bytes.substr(count_at - 2, 2), (std::string{char(c.paused), '\0'}));
        EXPECT_EQ(bytes.substr(count_at + 4, 2), std::string("\0\1", 2));
        EXPECT_EQ(bytes.substr(bytes.size() - 2), (std::string{char(c.modal), char(c.stop)}));
    }
}

TEST_F(AiVynPersist, GoneSubjectIsANullRecordAndCreatedActionsStayUnstarted)
{
    auto         lone = std::make_unique<TestSubject>();
    SharedPtr<Ai> held(new AiVyn);
    auto*        orphan = static_cast<AiVyn*>(held.get());
    lone->set_ai(held);
    lone.reset();
    EXPECT_EQ(orphan->subject(), nullptr);

    std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
    io::OStream    out(&buffer);
    orphan->save(out);
    std::unique_ptr<AiVyn> copy;
    {
        std::stringbuf back(buffer.str(), std::ios_base::in | std::ios_base::binary);
        io::IStream    in(&back);
        copy = std::make_unique<AiVyn>();
        copy->load(in);
        EXPECT_FALSE(in.fail());
    }
    EXPECT_EQ(copy->subject(), nullptr);
    EXPECT_TRUE(copy->actions().empty());
}

TEST_F(AiVynPersist, DamagedStreamsFailAndKeepTheActionsRead)
{
    uint32_t a = make_action("a"), b = make_action("b");
    ai->push_action(a, false);
    ai->push_action(b, false);
    std::string bytes = saved(subject, *ai);
    // Cut inside the second action: the first one read stays.
    auto cut = loaded(bytes.substr(0, bytes.size() - 3), false);
    ASSERT_EQ(cut->actions().size(), 1u);
    EXPECT_EQ(cut->actions().front()->object.get(), b);
    // The same cut with the stream's exception mask raises its failure, and gives back the
    // reference it took of the object read last.
    auto references_of = [](uint32_t object) { return reinterpret_cast<const uint32_t*>(object)[-2] & 0xFFFF; };
    const uint32_t before = references_of(a);
    EXPECT_THROW(loaded(bytes.substr(0, bytes.size() - 3)), Exception);
    EXPECT_EQ(references_of(a), before);
    // A huge count reserves nothing and ends at the end of the stream.
    std::string huge = bytes;
    const size_t count_at = bytes.size() - 2 * 8 - 4;   // the count, then two actions of 8 bytes
    int32_t      count;
    std::memcpy(&count, huge.data() + count_at, 4);
    ASSERT_EQ(count, 2);
    count = 0x7FFFFFFF;
    std::memcpy(huge.data() + count_at, &count, 4);
    auto many = loaded(huge, false);
    EXPECT_EQ(many->actions().size(), 2u);
}

}  // namespace
}  // namespace orvel::ek::test
