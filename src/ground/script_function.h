// The shape of a topic's table of script functions, which the script host registers.
#pragma once

struct lua_State;

// What a script function gives back to the script.
enum class ScriptResult {
  Nothing,
  Number,
  Boolean,
  Table,
  HandleOrNil,  // a music handle, or nil when the file could not be loaded
};

// One script function: its place in the registration order (from 1, with no
// gaps), its global name, its handler and what it gives back. The order is
// kept because a script walking the global table with `pairs` sees the
// names in an order that follows it.
struct ScriptFunction {
  int place;
  const char* name;
  int (*handler)(lua_State* state);
  ScriptResult result = ScriptResult::Nothing;
};

// A topic's table, as the topic's file ends with it.
struct ScriptTopic {
  const ScriptFunction* functions;
  int count;
};

template <int Count>
constexpr ScriptTopic vorami_topic(const ScriptFunction (&functions)[Count]) {
  return {functions, Count};
}
