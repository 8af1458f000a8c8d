// The name GUIs and rating lists know the engine by.
#pragma once

inline constexpr const char* kEngineName = "ZemChess 2.6";
inline constexpr const char* kEngineAuthor = "Idris Mallo";
