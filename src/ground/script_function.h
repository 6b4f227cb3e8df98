// The shape of a topic's table of script functions, which the script host registers.
#pragma once

struct lua_State;

// One script function: its place in the registration order (from 1), its
// global name and its handler.
struct ScriptFunction {
  int place;
  const char* name;
  int (*handler)(lua_State* state);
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
