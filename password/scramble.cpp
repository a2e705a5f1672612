/*
 * scramble.cpp - the stored form of the password.
 *
 * The saver never keeps a password as it was typed. The text is upper-cased
 * by the ANSI character set's rules, so that letter case never matters, and
 * then every character is mixed with the text's length, its own position
 * and its neighbour, in a forward pass and, for texts of two or more
 * characters, a backward pass. Each mixing step is an XOR that is kept only
 * when it gives a character the settings file holds safely: above the
 * space, outside 0x7F-0x90 and 0x93-0x9F, and none of "=[]", which mean
 * something in a settings file. A step that would give anything else is
 * skipped, so the stored form keeps the typed length and never holds a
 * zero.
 */
#include <string.h>

#include "saver.h"
#include "password/password.h"

/*
 * The character mixed into the first character of the forward pass and the
 * last one of the backward pass, which have no neighbour. It is part of the
 * stored form: changing it makes every stored password unusable.
 */
static const BYTE scrambleFixedChar = 'r';

/* Whether a scrambled character may stand in the stored form. */
static BOOL IsStorableChar(BYTE ch)
{
    if (ch <= 0x20)
        return FALSE;
    if (ch >= 0x7F && ch <= 0x90)
        return FALSE;
    if (ch >= 0x93 && ch <= 0x9F)
        return FALSE;
    return ch != '=' && ch != '[' && ch != ']';
}

WORD ScrambleChar(LPSTR ch, WORD value)
{
    BYTE mixed = (BYTE)((BYTE)*ch ^ (BYTE)(value & 0xFF));

    if (!IsStorableChar(mixed))
        return 0;
    *ch = (char)mixed;
    return 1;
}

/*
 * Mixes the character at `position` with the text's length and then either
 * with the fixed character (`neighbour` < 0, the first character a pass
 * works on) or with its position and the character at `neighbour`, which
 * the same pass has already mixed.
 */
static void ScrambleAt(LPSTR text, int length, int position, int neighbour)
{
    LPSTR ch = text + position;

    ScrambleChar(ch, (WORD)length);
    if (neighbour < 0) {
        ScrambleChar(ch, scrambleFixedChar);
        return;
    }
    ScrambleChar(ch, (WORD)position);
    ScrambleChar(ch, (BYTE)text[neighbour]);
}

void ScrambleText(LPSTR text)
{
    int length = lstrlen(text);
    int i;

    for (i = 0; i < length; i++)
        ScrambleAt(text, length, i, i == 0 ? -1 : i - 1);
    if (length < 2)
        return;
    for (i = length - 1; i >= 0; i--)
        ScrambleAt(text, length, i, i == length - 1 ? -1 : i + 1);
}

void ScramblePassword(LPSTR text)
{
    AnsiUpper(text);
    ScrambleText(text);
}

void WipePassword(LPSTR buffer, UINT size)
{
    explicit_bzero(buffer, size);
}
