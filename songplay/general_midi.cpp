/*
 * Guesses General MIDI numbers for a song's voices. An instrument name is upper-cased and searched
 * for each table word in order, and the first word it contains gives the program; rhythm voices 6
 * to 10 map to fixed drum-kit notes. Table order settles overlaps: 'SYNTHBASS' meets its own entry
 * (38) before SYNTH (80) is reached, and 'HARPSICHORD' meets HARPSI (6) before HARP (46).
 */
#include "songplay/general_midi.h"

#include <string>

namespace songplay {

namespace {

// Longer and more particular words come before the words they contain
// (HARPSI before HARP, BASSOON before BASS, ELPIANO before PIANO).
constexpr ProgramWord kProgramWords[] = {
    // Keyboards and tuned percussion.
    {"ELPIANO", 4},
    {"EPIANO", 4},
    {"ELECPIAN", 4},
    {"RHODES", 4},
    {"HONKY", 3},
    {"HARPSI", 6},
    {"CLAV", 7},
    {"CELEST", 8},
    {"GLOCK", 9},
    {"MUSICBOX", 10},
    {"VIBRA", 11},
    {"VIBES", 11},
    {"MARIMBA", 12},
    {"XYLO", 13},
    {"BELL", 14},
    {"CHIME", 14},
    {"DULCIMER", 15},
    {"PIANO", 0},
    // Organs.
    {"CHURCH", 19},
    {"PIPEORG", 19},
    {"REEDORG", 20},
    {"ACCORD", 21},
    {"HARMONICA", 22},
    {"ORGAN", 16},
    {"ORGN", 16},
    // Guitars and other plucked strings.
    {"NYLON", 24},
    {"JAZZGUIT", 26},
    {"MUTEGUIT", 28},
    {"CLEANGUIT", 27},
    {"ELGUIT", 27},
    {"EGUIT", 27},
    {"OVERDRIV", 29},
    {"DISTORT", 30},
    {"GUIT", 25},
    {"GTR", 25},
    {"BANJO", 105},
    {"SITAR", 104},
    {"SHAMISEN", 106},
    {"KOTO", 107},
    {"KALIMBA", 108},
    {"HARP", 46},
    // Basses (after the bassoon and the bass drum, which contain the word).
    {"BASSOON", 70},
    {"BASSDRUM", 118},
    {"BDRUM", 118},
    {"FRETLESS", 35},
    {"SLAPBASS", 36},
    {"SYNBASS", 38},
    {"SYNTHBASS", 38},
    {"SBASS", 38},
    {"ELBASS", 33},
    {"EBASS", 33},
    {"PICKBASS", 34},
    {"CONTRABAS", 43},
    {"BASS", 32},
    // Strings and voices.
    {"VIOLIN", 40},
    {"FIDDLE", 110},
    {"VIOLA", 41},
    {"CELLO", 42},
    {"PIZZ", 45},
    {"TREMOLO", 44},
    {"SYNSTR", 50},
    {"STRING", 48},
    {"ORCHHIT", 55},
    {"CHOIR", 52},
    {"AAH", 52},
    {"OOH", 53},
    {"VOICE", 53},
    {"VOX", 53},
    // Brass.
    {"MUTEDTR", 59},
    {"TRUMP", 56},
    {"TRPT", 56},
    {"TROMB", 57},
    {"TUBA", 58},
    {"FRHORN", 60},
    {"FRENCH", 60},
    {"SYNBRASS", 62},
    {"BRASS", 61},
    // Reeds and pipes.
    {"SOPSAX", 64},
    {"SOPRANO", 64},
    {"ALTOSAX", 65},
    {"TENORSAX", 66},
    {"TENOR", 66},
    {"BARISAX", 67},
    {"BARITON", 67},
    {"SAX", 65},
    {"ENGHORN", 69},
    {"ENGLISH", 69},
    {"OBOE", 68},
    {"CLARI", 71},
    {"PICCOLO", 72},
    {"RECORDER", 74},
    {"PANFLUTE", 75},
    {"PANPIPE", 75},
    {"BOTTLE", 76},
    {"SHAKU", 77},
    {"WHISTLE", 78},
    {"OCARINA", 79},
    {"FLUTE", 73},
    {"FLUT", 73},
    {"BAGPIPE", 109},
    {"SHANAI", 111},
    // Synthesizers.
    {"SQUARE", 80},
    {"SAW", 81},
    {"CALLIOPE", 82},
    {"CHIFF", 83},
    {"CHARANG", 84},
    {"LEAD", 80},
    {"PAD", 88},
    {"SYNTH", 80},
    // Percussion played as tuned voices.
    {"TIMPANI", 47},
    {"TIMP", 47},
    {"STEELDR", 114},
    {"WOODBL", 115},
    {"TAIKO", 116},
    {"AGOGO", 113},
    {"TOM", 117},
    {"SNARE", 118},
    {"DRUM", 118},
    {"CYMB", 119},
    {"CRASH", 119},
    {"HIHAT", 119},
    // Sound effects.
    {"FRETNOISE", 120},
    {"BREATH", 121},
    {"SEASHORE", 122},
    {"WAVES", 122},
    {"BIRD", 123},
    {"PHONE", 124},
    {"HELICOP", 125},
    {"APPLAUSE", 126},
    {"GUNSHOT", 127},
    {"GUN", 127},
};

// Notes of the General MIDI percussion map: bass drum 1, acoustic snare, low tom, crash cymbal 1,
// closed hi-hat.
constexpr int kBassDrum = 36;
constexpr int kSnare = 38;
constexpr int kLowTom = 45;
constexpr int kCrashCymbal = 49;
constexpr int kClosedHiHat = 42;

}  // namespace

// The array is constexpr at namespace scope, so the span stays valid for the whole program.
std::span<const ProgramWord> ProgramWords() {
  return kProgramWords;
}

int GeneralMidiProgram(std::string_view instrument) {
  // A copy, since only ASCII a to z are raised; every other byte stays as it is.
  std::string name(instrument);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const ProgramWord& w : kProgramWords) {
    // Substring search ignores word boundaries and spaces: 'Slap Bass' misses SLAPBASS and gets
    // BASS (32), while 'BassDrum1' gets BASSDRUM (118).
    if (name.find(w.word) != std::string::npos) return w.program;
  }
  // An empty name, or one with no table word, ends here, the same result as a name holding PIANO.
  return 0;
}

int GeneralMidiDrumNote(int voice) {
  // Voices 0 to 5, and any number outside 6 to 10, give -1.
  switch (voice) {
    case 6:
      return kBassDrum;
    case 7:
      return kSnare;
    case 8:
      return kLowTom;
    case 9:
      return kCrashCymbal;
    case 10:
      return kClosedHiHat;
    default:
      return -1;
  }
}

}  // namespace songplay
