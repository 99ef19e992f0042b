// The parser's token reader: look-ahead marks, conditional compilation, bracket counts and the
// member-name context.
#pragma once

#include <cstdint>

#include "vyn/compiler/source/compiler_context.h"

namespace vyn {

int        next_token();   // the new kind

TokenNode* token_mark(TokenNode* mark);
void       token_rewind(TokenNode* mark);
// The current token, when it names a local, a parameter or nothing, read again for what the name
// means now (after a frame's or a block's names went).
void       token_name_refresh();
// The current token, when it names a class's member, read again for what the name means now
// (after the class body it was read in ended).
void       token_member_name_refresh();
void       token_release(TokenNode* mark);
void       token_unmark(TokenNode* mark);
// The kind of the token after the current one; the current token stays.
std::uint32_t token_peek_kind();
// While recording, or replaying its last token, at the '<' after a class template's name whose
// arguments were read as text: the two recorded tokens become one of the instance, which a
// replay reads in their place.
void token_recorded_instance(IdentRecord* instance);
void       replay_suspend();
void       replay_resume();

// The current token and the five context words (member-context bytes, the three bracket counts,
// the mode byte): 56 bytes.
struct LexerState {
    Token         token;
    std::uint32_t words[5];
};
static_assert(sizeof(LexerState) == 56);
void lexer_state_save(LexerState* area);
void lexer_state_restore(LexerState* area);

void skip_conditional();   // in a false branch: to the branch that resumes, or the matching #endif

void expect_lbrace();
void expect_rbrace();
void expect_lparen();
void expect_rparen();
// At a token nothing read: it is reported (error_incorrect_usage) unless a report since `taken`
// (the error state's count of reports a catch function took) already did, then read over.
void unread_token_read_over(std::uint32_t taken);
void expect_colon();

void statement_frames_reset();

// #if and #elif: compiles the rest of the directive line (line-end mode, a private word-text
// buffer, compile flag 0) and gives its value. The expression compiler installs its own; the idle
// one takes the value of an integer literal and 0 for anything else.
using ConditionEvaluator = std::int32_t (*)();
ConditionEvaluator set_condition_evaluator(ConditionEvaluator evaluator);   // none: the idle one

// Frees the look-ahead list and clears marks, bracket counts and the member context.
void next_token_reset();

}  // namespace vyn
