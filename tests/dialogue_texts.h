#ifndef DIALOGUE_TEXTS_H
#define DIALOGUE_TEXTS_H

#include <cstddef>
#include <string_view>

// The texts as the user must read them, byte for byte, held apart from the program's own so that
// a text changed by mistake shows.

inline constexpr std::size_t MAX_WORD_LENGTH = 10;

inline constexpr std::string_view TITLE = "\n\t\t      Bubble Sort\n\n";
inline constexpr std::string_view SUBTITLE =
    "\t  Caricamento di un array di caratteri \n\n\t\te riordino alfabetico\n\n\t";
inline constexpr std::string_view PROMPT = "\n\tinserisci l'array di caratteri : ";
inline constexpr std::string_view TOO_LONG = "\n\n\tArray troppo lungo !! Ripeti . \n";
inline constexpr std::string_view INVALID_CHARACTERS =
    "\n\n\tSono stati inseriti dei caratteri non validi!! Riprova.\n\n";
inline constexpr std::string_view RESULT = "\n\n\tArray di caratteri riordinato = : ";
inline constexpr std::string_view REPEAT_QUESTION = "\n\n\tVuoi ripetere il programma ? <s / n> ";
inline constexpr std::string_view CLOSING = "\n\n\t\t\t   programma terminato\n\n";

#endif
