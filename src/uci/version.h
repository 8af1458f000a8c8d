// The names GUIs and rating lists know the engine by: the default mode's own version, and
// version 2.6's, which the Classic mode keeps.
#pragma once

inline constexpr const char* kEngineName = "ZemChess 3.0";
inline constexpr const char* kClassicEngineName = "ZemChess 2.6";
inline constexpr const char* kEngineAuthor = "Idris Mallo";
