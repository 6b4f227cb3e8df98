// vorami's web engine, before its own code: tells the page how a run ended.
// Module.voramiEnded(status) comes once, at the end of a plain run or of a
// report run that an error ended; a report run that ends well has handed its
// report to Module.voramiReport instead.
Module['onExit'] = (function (pageOnExit) {
  return function (status) {
    if (pageOnExit) pageOnExit(status);
    if (Module['voramiEnded'] && !(Module['voramiReported'] && status === 0)) Module['voramiEnded'](status);
  };
})(Module['onExit']);
