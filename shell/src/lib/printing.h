// Raw printing through CUPS: the printer list the page sees, and submitting a byte stream
// unchanged as one job. Reads the destination list afresh on every call; keeps no state.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace kelvora {

inline constexpr char kNoPrinterText[] = "No printer selected and no printers installed";
inline constexpr char kJobTitle[] = "Kelvora receipt";

struct PrinterEntry {
  std::string display_name;  // "printer-info", trimmed; empty when the destination has none
  std::string queue_name;    // the CUPS destination name, where jobs go
};

// The destinations in the order CUPS returns them; empty when CUPS has none or is unreachable.
std::vector<PrinterEntry> read_printers();

// Display names of read_printers(), in the same order.
std::vector<std::string> list_printers();

// Display name of the first entry (not the CUPS default destination); nothing when there is none.
std::optional<std::string> first_printer();

// Submits `bytes` as one job titled kJobTitle, without options, to the first entry whose display
// name equals `printer` exactly, or to the first entry when no name is given. Fails with
// kNoPrinterText when no entry is chosen, or with a one-line diagnostic when the data cannot be
// staged or CUPS refuses the job.
Result<void> send_raw(const std::optional<std::string>& printer,
                      std::span<const unsigned char> bytes);

}  // namespace kelvora
