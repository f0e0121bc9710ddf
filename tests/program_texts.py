"""The program's texts, byte for byte, as the tests expect them."""

TITLE = b"\n\t\t      Bubble Sort\n\n"
SUBTITLE = b"\t  Caricamento di un array di caratteri \n\n\t\te riordino alfabetico\n\n\t"
PROMPT = b"\n\tinserisci l'array di caratteri : "
TOO_LONG = b"\n\n\tArray troppo lungo !! Ripeti . \n"
INVALID = b"\n\n\tSono stati inseriti dei caratteri non validi!! Riprova.\n\n"
RESULT = b"\n\n\tArray di caratteri riordinato = : "
REPEAT = b"\n\n\tVuoi ripetere il programma ? <s / n> "
CLOSING = b"\n\n\t\t\t   programma terminato\n\n"

# On a terminal only.
CLEAR_SCREEN = b"\x1b[H\x1b[2J\x1b[3J"
KEY_REQUEST = b"Premere un tasto per continuare . . . "
