/*
 * Gathers the subcommands' registrars in one list, built on the first call and shared by reference
 * afterwards; a new command joins the tool by being added here.
 */
#include "Commands.h"

#include "ApproxCommand.h"
#include "ContourCommand.h"
#include "ConvertCommand.h"
#include "DumpCommand.h"
#include "EvalCommand.h"
#include "ExportCommand.h"
#include "InfoCommand.h"
#include "InspectCommand.h"
#include "PlotCommand.h"
#include "SurfaceCommand.h"

const std::vector<CommandRegistrar>& CompactfnCommands() {
  static const std::vector<CommandRegistrar> commands = {
      AddApproxCommand, AddEvalCommand, AddInfoCommand,    AddConvertCommand, AddInspectCommand,
      AddDumpCommand,   AddPlotCommand, AddContourCommand, AddSurfaceCommand, AddExportCommand};
  return commands;
}
