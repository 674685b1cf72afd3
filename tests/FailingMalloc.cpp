// Loaded with LD_PRELOAD into a program under test: from the start of main on, counts the allocation
// requests of the whole process, of every library in it and of the child processes it forks (malloc,
// calloc, realloc; one count shared by all) and fails the one whose index CF_FAIL_ALLOCATION gives, as
// a lack of memory would. At the program's normal exit the number of requests counted goes to the file
// CF_COUNT_ALLOCATIONS names. Requests before main (the libraries' own start-up) are neither counted
// nor failed: nothing the program does can meet those.
#include <dlfcn.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

using Main = int (*)(int, char**, char**);
using StartMain = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);

Main realMain = nullptr;
// The count, in memory that forked children share; null until main starts.
std::atomic<long>* requests = nullptr;
long failing = -1;

bool Fails() { return requests != nullptr && requests->fetch_add(1) == failing; }

int CountedMain(int argc, char** argv, char** environment) {
  const char* index = std::getenv("CF_FAIL_ALLOCATION");
  failing = index != nullptr ? std::atol(index) : -1;
  void* shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) std::abort();
  requests = new (shared) std::atomic<long>(0);
  return realMain(argc, argv, environment);
}

[[gnu::destructor]] void WriteCount() {
  const char* path = std::getenv("CF_COUNT_ALLOCATIONS");
  if (path == nullptr || requests == nullptr) return;
  const long counted = requests->load();
  requests = nullptr;
  if (std::FILE* file = std::fopen(path, "w")) {
    std::fprintf(file, "%ld\n", counted);
    std::fclose(file);
  }
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Fails() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) { return Fails() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* block, std::size_t size) { return Fails() ? nullptr : __libc_realloc(block, size); }

// The program's main, started through CountedMain.
int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtldFini)(),
                      void* stackEnd) {
  const auto start = reinterpret_cast<StartMain>(dlsym(RTLD_NEXT, "__libc_start_main"));
  realMain = main;
  return start(CountedMain, argc, argv, init, fini, rtldFini, stackEnd);
}
}
