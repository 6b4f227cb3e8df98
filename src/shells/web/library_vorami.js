// vorami's web engine: the display library's calls whose browser versions write a line the demo did not.
// Emscripten's SDL ignores these and says so on the page's console output,
// which is the demo's own record (trace lines and errors); the engine's
// shut-down makes them on every run's end.
mergeInto(LibraryManager.library, {
  SDL_Quit: function () {},
  SDL_QuitSubSystem: function (flags) {},
  SDL_VideoQuit: function () {},
});
