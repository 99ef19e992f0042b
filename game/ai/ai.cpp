/*
 * Ties an AI to the subject it controls and answers the basic executor questions from that
 * subject's present state. Adoption and loading both go through set_subject_, which keeps the
 * watched subject and the game pointer in step; adoption then also registers the AI with the game.
 * save_ai_ and load_ai_ must keep the same field order.
 */
#include "game/ai/ai.h"

#include "foundation/io/object_stream.h"
#include "game/logic/game.h"
#include "game/logic/subject_i.h"

namespace orvel::ek {

namespace {

constexpr const char* subject_class_ = "class orvel::ek::Subject";

}  // namespace

void Ai::set_subject_(SubjectI* subject)
{
    Obj* obj = subject ? subject->obj() : nullptr;
    if (!obj) {
        subject_.clear();
        game_ = nullptr;
        return;
    }
    // The level object is what gets watched, while set_object keeps the SubjectI pointer that
    // subject() hands back.
    subject_.reset(obj);
    subject_.set_object(subject);
    game_ = obj->game();
}

void Ai::adopt(SubjectI* subject, const SharedPtr<Ai>& self)
{
    set_subject_(subject);
    if (game_ && self) game_->add_packet_handler(SharedPtr<PacketHandler>(self));
}

bool Ai::is_alive(const Status*)
{
    SubjectI* s = subject();
    return s && !s->is_removed() && !s->is_dead();
}

bool Ai::command_enabled(Command&) { return is_alive(nullptr); }

bool Ai::is_player_side(const Status*)
{
    SubjectI* s = subject();
    return s && s->player_id() == 0;
}

bool Ai::command_available(Command&) { return subject() != nullptr; }

void Ai::save_ai_(io::OStream& stream)
{
    stream.write_int8(0);
    SubjectI* s = subject();
    Obj*      obj = s ? s->obj() : nullptr;
    stream.write_object(obj, obj ? obj->stored_type() : subject_class_);
    stream.write_bool(paused_);
    stream.write_bool(frozen_);
}

void Ai::load_ai_(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    if (stream.fail()) return;
    io::Object* object = stream.read_object();
    if (stream.fail()) return;
    // A null object, or one that is no SubjectI, becomes null here and clears both subject and
    // game.
    set_subject_(dynamic_cast<SubjectI*>(object));
    stream.read_bool(paused_);
    stream.read_bool(frozen_);
}

}  // namespace orvel::ek
