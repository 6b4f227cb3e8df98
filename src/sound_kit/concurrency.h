// The sound kit's threads: who owns what, and the order every shared access keeps.
#pragma once
// Three threads share the kit's state:
//   main      the face: opens and closes, loads and frees, moves sounds, reads
//             positions and the spectrum; with no output (or the output held)
//             it pulls blocks itself and is then the mixer too;
//   callback  SDL's audio thread, the mixer while an output plays: takes no
//             lock, allocates nothing, touches no file;
//   streamer  decodes streams ahead, and renders modules ahead while an output
//             plays, under its lock.
// Built without threads (the browser) there is one thread: the streamer's
// visits run in the call that wakes it (visitor_inline.cpp), and the output's
// callback is a timer of the browser's between two of the main thread's
// tasks, so every handover below happens in program order.
// "The mixer" below is whichever thread pulls a block (vorami_kitMixBlock);
// there is never more than one pull at a time: a caller pulls only with no
// output, or with the output held. The callback runs under SDL's
// audio lock; vorami_kitHoldDevice takes that lock once after setting
// `output_held`, so when it returns the last callback has ended and its
// writes are seen; `output_held` is stored with release and loaded with
// acquire, so the callback after a hold sees what the main thread's own pulls
// wrote meanwhile.
//
// Who renders modules: streamer.cpp's `module_renderer`, its one record.
// Streamer: the streamer renders ahead, and the mixer only plays the rings
// and never calls libopenmpt. Pull: the mixer renders whole chunks into the
// ring itself. The face alone decides (chooseModuleRenderer), and only where
// no pull runs: before the output starts, with it held, once it is closed.
// The store is a release under the streamer's lock, so when it returns the
// streamer is between passes and its next pass sees it; the streamer loads
// it relaxed under that lock; the mixer loads it with acquire once per
// piece, which also hands it what the last renderer wrote into the rings.
//
// The mixer's list (mixer.cpp). `mix_list` is replaced whole by the main
// thread (exchange) and loaded by the mixer at the start of a pull;
// `mix_passes` is odd while a pull runs (fetch_add at its start and end).
// The main thread frees the old list after vorami_kitWaitForPull: a store of
// the list then a load of the passes on one side, a store of the passes then
// a load of the list on the other. That is a Dekker handshake: with
// acquire/release alone both loads may see the old values (each store still
// in its thread's store buffer), the mixer reading a list that is being
// freed. All four accesses are seq_cst, so in their single total order one
// thread sees the other's store: the main thread sees the pass running and
// waits for it to end, or the pull loads the new list.
//
// The set-aside handshake (ModuleVoice::setAside, sound_kit.cpp's
// moveModule). Before the main thread writes a module's play state, ring
// counts or position, it stores `setAside` = true and waits for the pull
// (load of `mix_passes`); the mixer increments `mix_passes` and then loads
// `setAside` before touching the module. Same Dekker shape, same need: all
// seq_cst, or a pull that began just then could mix the module while the main
// thread rewrites it. The store of false that ends the move is a seq_cst
// store too and serves as the release of everything the move wrote; the
// mixer's seq_cst load that reads it is the acquire.
//
// A module (ModuleVoice):
//   player, renderedFrames, finished, head: the renderer's. Streamer:
//     the streamer under its lock, or the main thread holding that lock for a
//     move (the mixer never touches them). Pull: the mixer, or the main thread
//     for a move with the module set aside.
//   reckoner, reckonedFrames, reckonerFinished, mixedFrames, takenFrames,
//     playing: the mixer's; the main thread writes them only in a move, set
//     aside (a move while the streamer renders moves the reckoner and sets
//     its counts before that, but then the mixer never reads them). The
//     streamer reads `playing` under its lock, which the main thread holds to
//     write it.
//   firstPattern, passFrames: the main thread's (load and moves).
//   ring and `written`/`taken`: one writer of chunks (the renderer), one
//     reader (the mixer). The writer fills a chunk, then stores `written`
//     with release; the mixer loads it with acquire before reading the chunk,
//     and stores `taken` with release once done with it; the writer loads
//     `taken` with acquire before it overwrites a chunk. Each side loads its
//     own count relaxed. A move resets both with the module set aside.
//   position: a sequence count (odd while written) around the fields, all
//     seq_cst. With release/acquire the reader's field loads could move past
//     its second load of the count (that needs an acquire fence between),
//     and it could take a half-written position for a whole one. Written by
//     the mixer, and by the main thread in a move, set aside; read by the
//     main thread.
//   paused: the main thread writes, the mixer reads; relaxed, since nothing
//     else is handed over with it.
//   module_voice.cpp's `positions_lead`: written by the main thread between
//     pulls, read by the mixer in the pull; relaxed, as it only takes effect
//     with no output, where the main thread is the mixer.
//
// A stream (StreamVoice):
//   request: the main thread's alone to write, with release; the mixer and
//     the streamer load it with acquire. The whole move (epoch, play flag,
//     frame) is in the one word, and each move is a new epoch, so neither
//     needs a lock to drop what an old one decoded.
//   played: the mixer's alone to write, with release; the main thread loads
//     it with acquire.
//   ring and `written`/`taken`: as a module's, the streamer writing chunks
//     and the mixer taking them. vorami_kitFillStreams takes stale chunks from
//     the main thread too, only where no pull runs.
//   filledEpoch, decodedToEndFor: the streamer stores with release; the main
//     thread (vorami_kitStreamAudioReady) and the mixer (runs low) load with
//     acquire.
//   decoder, fillEpoch, fillFrame: whoever holds the streamer's lock (the
//     streamer, or vorami_kitFillStreams on the main thread); the main
//     thread's before the stream is listed and after it is unlisted.
//   mixEpoch, mixFrame, mixHeard: the mixer's.
//   head, headFrames, length, lengthMs: written at open, before the stream is
//     listed, and only read after; listing publishes them (the streamer's
//     lock, the exchange of `mix_list`).
//   paused: as a module's, relaxed.
//
// The streamer (streamer.cpp). Its lock guards the lists it visits and
// `streamer_running`; the main thread takes it to list or unlist a sound and
// holds it through a move (vorami_kitHoldStreamer), so the streamer never
// renders or decodes a sound the main thread is changing. The wake-up is a
// semaphore, posted by the main thread and by the mixer without a lock and
// never waited on by either; it hands over no data (the rings' counts do).
//
// The analyser (analyser.cpp). `active`: the main thread stores with
// release, the mixer loads with acquire, which hands it the transform the
// main thread made. The spectrum goes to the main
// thread through a triple buffer: `shared` is exchanged acq_rel by both
// sides, so the buffer a side receives holds what the other wrote into it.
// vorami_kitResetSpectrum writes the rest only once no pull can run.
//
// The device (device.cpp). `longest_callback_micros` is a statistic: relaxed.
// `mark_next_block` hands a request to the callback and back: the main
// thread stores it with release under SDL's audio lock, after the change it
// marks; the callback loads it with acquire, stores `marked_block_ticks`
// (relaxed) and then clears the flag with release, which the main thread's
// acquire load pairs with before it reads the ticks.
//
// The orders between the threads:
//   open       the streamer starts, the renderer is chosen, then the output
//              starts;
//   list       with the streamer first, then with the mixer;
//   unlist     from the mixer first (it has left every pull that saw the
//              sound when the call returns), then from the streamer (it has
//              left the sound when its lock is taken), then free;
//   move       hold the streamer; with the pull rendering, set aside first
//              and move; with the streamer rendering, move and render the head
//              while the mixer plays on from the ring, then set aside; put
//              the head in place and publish the position; end the set-aside;
//              release the streamer (and wake it);
//   hold       the callback stops, then the renderer becomes the pull; on
//              release the renderer becomes the streamer before the callback
//              starts again;
//   close      the output closes (no callback after), the streamer is joined,
//              then the lists are forgotten without waiting and the sounds
//              freed.

// Who renders modules into their rings.
enum class ModuleRenderer {
  Streamer,  // the streamer thread, ahead of the output
  Pull,      // the mixer itself, in each pull, once the ring has played out
};
