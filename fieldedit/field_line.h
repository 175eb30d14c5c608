#pragma once
// The pieces every single-line field editor is made of: a row of cells on the
// screen bound to a text of fixed width, the edits that move characters within
// it, the word jumps, and the field-full beep.

#include <span>

#include "tui/keyreader.h"
#include "tui/toolkit.h"

namespace fieldedit {

// A field of text.size() cells starting at (column, row). Positions are 1-based;
// a position one beyond the width (the cursor parked after typing the last cell)
// is accepted by every operation and reads as a blank.
struct FieldLine {
  std::span<char> text;
  int column = 1;
  int row = 1;
  tui::Colours colours{};

  int Width() const { return static_cast<int>(text.size()); }
  char At(int pos) const;  // a blank outside the field
  void Draw(int pos) const;
  void DrawAll() const;
  // The cursor goes to the cell of pos, or to the last cell when pos is beyond.
  void PlaceCursor(int pos) const;
};

// Every character from pos on takes the one to its right; the last becomes a
// blank. All changed cells are redrawn.
void DeleteAt(const FieldLine& field, int pos);
// Every character from pos on moves one cell right; the last is lost. pos itself
// keeps its character, for the caller to overwrite.
void ShiftRightFrom(const FieldLine& field, int pos);
void BlankAll(const FieldLine& field);
// The character at pos becomes a blank and is redrawn.
void BlankAt(const FieldLine& field, int pos);

// Home and End (the first cell, the last) and the word jumps: where the key
// puts the cursor. Any other key leaves pos.
int JumpTo(const FieldLine& field, tui::KeyCode key, int pos);

// Ctrl-Right: the start of the next word, or just past the last word.
int WordRight(const FieldLine& field, int pos);
// Ctrl-Left: the start of this word, or of the one before at a word's start.
int WordLeft(const FieldLine& field, int pos);

// 200 Hz then 170 Hz, straight to the speaker whatever SoundOn says. The field
// has refused a key or has just filled up: what is left of a paste would only
// be refused too, so it is dropped, and a long paste costs one beep.
void FieldFullBeep();

// Whether the keyboard already holds another keystroke: editors then skip the
// key just read, so that a burst of typed-ahead keys acts only by its last.
bool KeystrokeWaiting();

}  // namespace fieldedit
