// A stand-in for the web engine that keeps the page's contract without wasm, and vorami copies that find it.
#include "fake_web_engine.h"

#include <filesystem>
#include <fstream>

#include "build_paths.h"

namespace {

// Writes a web engine folder whose vorami.js is the JavaScript below, and offers the hash and the
// binary copy that go with it. In the page, the script first sets up the file functions, then runs
// the page's preRun from a timer, once the current script is through. Each run dependency the page
// adds holds the start back; when the count is at zero, onRuntimeInitialized is called, once only.
// callMain then takes demo.lua from the folder chdir chose and carries out its lines in order,
// `wait` resuming at the next line from a timer.
const char* const kFakeEngine = R"JS(
(function () {
  var canvas = Module.canvas, files = {}, folders = {'/': true}, cwd = '/';
  window.FS = {
    mkdirTree: function (path) {
      var at = '';
      path.split('/').forEach(function (part) { if (part) folders[at += '/' + part] = true; });
    },
    writeFile: function (path, bytes) {
      var parent = path.slice(0, path.lastIndexOf('/')) || '/';
      if (!folders[parent]) throw new Error('no folder ' + parent);
      files[path] = bytes;
    },
    chdir: function (path) {
      if (!folders[path]) throw new Error('no folder ' + path);
      cwd = path;
    },
  };
  var dependencies = 0, initialised = false;
  function initialise() {
    if (initialised) return;
    initialised = true;
    Module.onRuntimeInitialized();
  }
  window.addRunDependency = function () { dependencies++; };
  window.removeRunDependency = function () { if (--dependencies === 0) initialise(); };
  function fnv1a(bytes) {
    var hash = 2166136261;
    for (var i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i], 16777619) >>> 0;
    return hash;
  }
  Module.callMain = function (args) {
    document.body.setAttribute('data-fake-started', JSON.stringify(args));
    var lines = new TextDecoder().decode(files[cwd + '/demo.lua']).split('\n');
    var at = 0, reported = false;
    function step() {
      while (at < lines.length) {
        var words = lines[at++].split(' '), command = words.shift(), rest = words.join(' ');
        if (command === 'out') Module.print(rest);
        if (command === 'err') Module.printErr(rest);
        if (command === 'size') { canvas.width = Number(words[0]); canvas.height = Number(words[1]); }
        if (command === 'files') {
          Object.keys(files).sort().forEach(function (path) {
            Module.print('file ' + path + ' ' + files[path].length + ' ' + fnv1a(files[path]));
          });
        }
        if (command === 'cwd') Module.print('cwd ' + cwd);
        if (command === 'args') Module.print('args ' + JSON.stringify(args));
        if (command === 'wait') return setTimeout(step, 20);
        if (command === 'layout') {
          var box = canvas.getBoundingClientRect();
          document.body.setAttribute('data-fake-layout', [box.left, box.top, box.width, box.height, innerWidth, innerHeight].join(' '));
        }
        if (command === 'report') {
          var painted = document.createElement('canvas');
          painted.width = canvas.width;
          painted.height = canvas.height;
          var context = painted.getContext('2d');
          context.fillStyle = 'rgb(' + words.join(',') + ')';
          context.fillRect(0, 0, painted.width, painted.height);
          var fps = Number(args[2]), frames = Number(args[4]);
          var samples = 2 * Math.round(frames * 44100 / fps), bytes = '';
          for (var i = 0; i < samples; i++) {
            var sample = (i * 7) % 65536;
            bytes += String.fromCharCode(sample & 255, sample >> 8);
          }
          reported = true;
          Module.voramiReport(frames, painted.toDataURL('image/png'), btoa(bytes));
        }
        // As the engine's exit: the page's onExit, then voramiEnded unless
        // a report was handed over and the run ended well.
        if (command === 'end') {
          var status = Number(words[0]);
          if (Module.onExit) Module.onExit(status);
          if (!(reported && status === 0)) Module.voramiEnded(status);
          return;
        }
      }
    }
    step();
  };
  setTimeout(function () {
    [].concat(Module.preRun || []).forEach(function (run) { run(); });
    if (dependencies === 0) initialise();
  }, 0);
})();
)JS";

}  // namespace

void writeFakeWebEngine(const std::string& folder, const std::string& tag) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::string(kSourceDir) + "/src/shells/web/index.html", folder + "/index.html",
                             std::filesystem::copy_options::overwrite_existing);
  // The raw string begins with a line break, so the tag stands alone in a JavaScript comment on
  // the first line and the code starts on the second. A tag must therefore hold no line break
  // itself. The stream is a temporary, which closes the file at the end of the statement.
  std::ofstream(folder + "/vorami.js") << "// " << tag << kFakeEngine;
  // The length is given because the bytes begin with a zero: streamed as a C string, they would
  // end before the first one.
  std::ofstream(folder + "/vorami.wasm").write("\0asm\1\0\0\0", 8);  // an empty module's header
}

unsigned fnv1a(const std::string& bytes) {
  unsigned hash = 2166136261u;
  // Has to agree with the script's fnv1a: unsigned arithmetic wraps at 32 bits, as Math.imul with
  // >>> 0 does there. Reading each byte as unsigned char matters from 128 up, where a signed char
  // would be widened with its upper bits set. Empty input gives the starting value, 2166136261.
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

void copyVorami(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The file's permissions are copied with its contents, so the copy can be run. A failure throws,
  // as no error code is passed.
  std::filesystem::copy_file(kVoramiBinary, path, std::filesystem::copy_options::overwrite_existing);
}
