/*
 * Obtains three compact functions as the coordinates of one surface, from stored files or by
 * approximating expressions, and writes the dump of their trees to the command's output.
 */
#include "DumpCommand.h"

#include <CLI/CLI.hpp>

#include <array>
#include <memory>

#include "ApproximationOptions.h"
#include "LUMCompactDump.h"
#include "LUMCompactFunction.h"
#include "LUMKEPOutput.h"
#include "Subcommand.h"
#include "SurfaceSource.h"

namespace {

class DumpCommand {
 public:
  explicit DumpCommand(CLI::App& command)
      : approximation_(command, torusParameters, torusTolerance), surface_(command, approximation_) {}

  int Run(const CommandStreams& io) const {
    // The approximation options are checked only on the second branch, so they are not examined
    // when files are given.
    const std::array<std::unique_ptr<LUMCompactFunction>, 3> coordinates =
        surface_.HasFiles() ? surface_.Load()
                            : surface_.Approximated(approximation_.CheckedRectangle(),
                                                    approximation_.CheckedTolerance(), approximation_.CheckedLimits());
    // Both sources give every function a root, so the dump has all three.
    LUMKEPOutput output(io.out);
    LUMCompactDump dump(coordinates[0]->GetImp(), coordinates[1]->GetImp(), coordinates[2]->GetImp(), output);
    dump.Run();
    return 0;
  }

 private:
  // Must be declared before surface_, whose constructor receives it: members are initialised in
  // the order of declaration.
  ApproximationOptions approximation_;
  SurfaceSource surface_;
};

}  // namespace

CommandAction AddDumpCommand(CLI::App& application) {
  return AddSubcommand<DumpCommand>(
      application, "dump", "Dump the trees of three compact functions forming a surface (default: a patch of a torus)");
}
