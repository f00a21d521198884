// The game dialect named by the scheme's "Xgame". A few layout rules of the
// XOM file depend on it. At most one game applies: a code the program does
// not know names none, so every game-specific rule stays off.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarvel {

enum class Game : uint8_t { None, WUM, W4, W3D, WF, WB, WR, W3DGC };

// The game of an "Xgame" code: WUM when the scheme names none (the empty
// code), None for an unknown one. Codes are compared exactly.
constexpr Game GameFromCode(std::string_view code) {
  if (code.empty() || code == "WUM") return Game::WUM;
  if (code == "W4") return Game::W4;
  if (code == "W3D") return Game::W3D;
  if (code == "WF") return Game::WF;
  if (code == "WB") return Game::WB;
  if (code == "WR") return Game::WR;
  if (code == "W3DGC") return Game::W3DGC;
  return Game::None;
}

}  // namespace quarvel
