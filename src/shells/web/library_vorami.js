// vorami's web engine: display-library and exit calls as the engine needs them in a browser.
mergeInto(LibraryManager.library, {
  // Emscripten's SDL ignores these and says so on the page's console output,
  // which is the demo's own record (trace lines and errors); the engine's
  // shut-down makes them on every run's end.
  SDL_Quit: function () {},
  SDL_QuitSubSystem: function (flags) {},
  SDL_VideoQuit: function () {},
  // The display library's milliseconds, counted from their first reading as
  // on the desktop; emscripten's count from each SDL_Init, which the engine
  // makes for every window, and read a nonsense value before the first.
  $voramiTicks: {start: null},
  SDL_GetTicks__deps: ['$voramiTicks'],
  SDL_GetTicks: function () {
    var now = performance.now();
    if (voramiTicks.start === null) voramiTicks.start = now;
    return Math.floor(now - voramiTicks.start) | 0;
  },
  // A run ends as on the desktop, by exit with its status, from wherever it
  // ends (quit(), an error deep in a call). The browser's frame loop keeps
  // the runtime alive, which would make exit only halt: no shut-down, no
  // Module.onExit. An exit here ends the runtime whatever keeps it.
  exit: function (status) {
    noExitRuntime = false;
    runtimeKeepaliveCounter = 0;
    exit(status);
  },
});
