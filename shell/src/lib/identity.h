// The program's identity: fixed names shared by the window, menu, About panel and updater.
#pragma once

namespace kelvora {

inline constexpr char kProductName[] = "Kelvora POS";
inline constexpr char kVersion[] = "2.5.3";
inline constexpr char kBundleId[] = "com.kelvora.pos";
inline constexpr char kMainWindowLabel[] = "main";
inline constexpr char kScheme[] = "kelvora";
inline constexpr char kStartUrl[] = "kelvora://localhost/index.html";

}  // namespace kelvora
