#pragma once
// The global engine lock and the threading model of the whole library.
//
// Hosts call a plug-in from several threads at once:
//   audio thread:   process, processReplacing, processEvents;
//   editor thread:  setParameter/getParameter, parameter and program names,
//                   program changes, chunks, the editor's own drawing;
//   main thread:    suspend, sample rate and block size, resume, close.
//
// One re-entrant lock, shared by every instance of the library, guards all
// engine and plug-in state: the design and its elements, the timing record,
// the rings, the parameter table, the programs and their names, the MIDI
// state. Every host entry that reads or writes any of it holds the lock for
// the whole call, so no thread ever frees or reallocates what another is
// using: a rate change reallocates blocks only while no block runs, no
// parameter is written and no MIDI is decoded; a name is copied out while
// nobody can replace it. Texts handed to the host are copied into the
// host's buffer under the lock; the one buffer the host keeps after the
// call (the chunk from getChunk) is replaced only by the next getChunk.
//
// The audio thread never waits for long work. Work that may take long (a
// rate change with its reallocation and recompile) holds the lock through
// TLongEngineWork, which raises a flag first: a block that finds the lock
// taken while the flag is up is skipped (silence) instead of waiting. Short
// holders (a parameter write, a name read) are waited for, as they end
// within microseconds. MIDI intake always waits: an event is never lost, so
// a note-off cannot be dropped and leave a note hanging.
//
// Nothing the audio thread runs takes any other lock; the editor's locks
// (panel drawing, themes, the postback queue) are taken inside this one,
// never around it.
#include <atomic>
#include <mutex>

namespace kestrel {

using TEngineLock = std::recursive_mutex;

TEngineLock& GlobalEngineLock();

// Above zero while long work holds (or waits for) the engine lock.
std::atomic<int>& LongEngineWork();

// Holds the engine lock for work the audio thread should not wait for.
class TLongEngineWork {
 public:
  TLongEngineWork() {
    LongEngineWork().fetch_add(1, std::memory_order_relaxed);
    GlobalEngineLock().lock();
  }
  ~TLongEngineWork() {
    GlobalEngineLock().unlock();
    LongEngineWork().fetch_sub(1, std::memory_order_relaxed);
  }
  TLongEngineWork(const TLongEngineWork&) = delete;
  TLongEngineWork& operator=(const TLongEngineWork&) = delete;
};

// The audio thread's hold on the engine lock: taken at once when free,
// waited for while a short holder has it, and not at all (Owns() false)
// while long work has it.
class TAudioEngineLock {
 public:
  TAudioEngineLock() : Lock(GlobalEngineLock(), std::try_to_lock) {
    if (!Lock.owns_lock() && LongEngineWork().load(std::memory_order_relaxed) == 0) Lock.lock();
  }
  bool Owns() const { return Lock.owns_lock(); }

 private:
  std::unique_lock<TEngineLock> Lock;
};

}  // namespace kestrel
