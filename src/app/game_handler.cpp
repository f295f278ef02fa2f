/*
 * Passes the frame loop's callbacks on to free functions, lending each the state that the handler
 * holds only by reference, so the state must outlive it.
 */
#include "app/game_handler.h"

#include "controls/keyboard_controls.h"
#include "game/tick.h"
#include "render/playfield.h"

namespace kolvex {

// The kolvex:: is needed: a bare name would find this member, which hides the free function.
fw::Status GameHandler::update(fw::Context& ctx) { return kolvex::update(m_state, ctx, auto_repeat_held_keys); }

fw::Status GameHandler::draw(fw::Context& ctx) { return kolvex::draw(m_state, ctx); }

void GameHandler::key_down_event(fw::Context& ctx, fw::KeyCode key, fw::KeyMods mods, bool repeat)
{
    kolvex::key_down_event(m_state, ctx, key, mods, repeat);
}

void GameHandler::key_up_event(fw::Context& ctx, fw::KeyCode key, fw::KeyMods mods)
{
    kolvex::key_up_event(m_state, ctx, key, mods);
}

void GameHandler::focus_event(fw::Context& ctx, bool gained) { kolvex::focus_event(m_state, ctx, gained); }

}
