#!/usr/bin/env python3
"""Makes the interview that the help's pictures show, in one language: a short
two-voice recording (espeak-ng voices on a test picture) and a Whisper model
that whisper-cli loads and that writes exactly what the voices say, sentence
by sentence at the times they say it, whatever it hears. It recognises no
speech: it lets the pictures show the real program's output with a plausible
text. Usage: manual-interview.py fr|en OUT_DIR  (writes interview.mov,
scripted-LANG.bin and interview.json, the sentences with their times). Needs
espeak-ng and ffmpeg.

The model is ggml, one layer, all weights zero but the decoder's positional
embedding, which picks the token of each position (one embedding dimension
per token of the script), as in whisper.cpp's layout."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import wave

# Turns of the interview: the interviewer asks, the guest answers. Each
# sentence becomes one segment of the transcript.
TURNS = {
    "fr": [
        ("m1", ["Merci d'être venue aujourd'hui.",
                "Parlez-moi de la rivière et du vieux moulin près de chez vous."]),
        ("f4", ["J'ai grandi au bord de cette rivière.",
                "Chaque été, nous allions pêcher là-bas avec mon grand-père."]),
        ("m1", ["Le moulin tournait-il encore à cette époque ?"]),
        ("f4", ["Non, il était déjà fermé, mais nous jouions souvent dans la cour."]),
    ],
    "en": [
        ("m1", ["Thank you for coming today.",
                "Tell me about the river and the old mill near your house."]),
        ("f4", ["I grew up beside that river.",
                "Every summer, we went fishing there with my grandfather."]),
        ("m1", ["Was the mill still working at that time?"]),
        ("f4", ["No, it had already closed, but we often played in the yard."]),
    ],
}
VOICE = {"fr": "fr", "en": "en-us"}
LANGS = ["en", "zh", "de", "es", "ru", "ko", "fr"]  # whisper's order, as far as needed
RATE = 16000
LEAD, SENTENCE_GAP, TURN_GAP, TAIL = 0.4, 0.35, 1.0, 0.5


def speak(lang, voice, text, folder, n):
    path = os.path.join(folder, "s%02d.wav" % n)
    subprocess.run(["espeak-ng", "-v", VOICE[lang] + "+" + voice, "-s", "150", "-w", path, text], check=True)
    resampled = path + ".16k.wav"
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", path,
                    "-ac", "1", "-ar", str(RATE), "-c:a", "pcm_s16le", resampled], check=True)
    with wave.open(resampled, "rb") as w:
        return w.readframes(w.getnframes())


def build_audio(lang, folder):
    """The voices one after the other; the segments (start, end, text)."""
    pcm = bytearray(int(LEAD * RATE) * 2)
    segments = []
    n = 0
    for t, (voice, sentences) in enumerate(TURNS[lang]):
        if t > 0:
            pcm += bytes(int(TURN_GAP * RATE) * 2)
        for s, text in enumerate(sentences):
            if s > 0:
                pcm += bytes(int(SENTENCE_GAP * RATE) * 2)
            samples = speak(lang, voice, text, folder, n)
            n += 1
            start = len(pcm) / 2 / RATE
            pcm += samples
            segments.append((start, len(pcm) / 2 / RATE, text))
    pcm += bytes(int(TAIL * RATE) * 2)
    wav = os.path.join(folder, "voice.wav")
    with wave.open(wav, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(pcm))
    return wav, segments


def tokens_of(text):
    """Whisper's way: words with their leading space, final punctuation apart
    (French "?" stands apart after a space)."""
    out = []
    for word in text.split():
        if all(c in ".,?!" for c in word):
            out.append(" " + word)
            continue
        tail = []
        while word and word[-1] in ".,?!":
            tail.insert(0, word[-1])
            word = word[:-1]
        if word:
            out.append(" " + word)
        out.extend(tail)
    return out


def write_model(path, lang, segments):
    S_MIN, H, L, ACTX, TCTX, NMEL = 64, 1, 1, 1500, 448, 80
    NV = 51865
    EOT, BEG = 50257, 50364
    SOT = EOT + 1

    def ts(sec):
        return BEG + int(round(sec / 0.02))

    texts = []
    for _, _, text in segments:
        for tok in tokens_of(text):
            if tok not in texts:
                texts.append(tok)
    ids = {tok: 1000 + i for i, tok in enumerate(texts)}
    script = [SOT + 1 + LANGS.index(lang), BEG - 5]  # language, then <|transcribe|>
    for start, end, text in segments:
        script += [ts(start)] + [ids[t] for t in tokens_of(text)] + [ts(end)]
    script.append(EOT)
    if len(script) > TCTX:
        sys.exit("the script is longer than the decoder's context")
    targets = sorted(set(script))
    S = S_MIN * ((len(targets) + S_MIN) // S_MIN)  # one dimension per token, and one spare
    dim = {t: i + 1 for i, t in enumerate(targets)}
    A, SC = 40.0, 3.0

    def tensor(f, name, ttype, ne, data):
        nb = name.encode()
        f.write(struct.pack("<iii", len(ne), len(nb), ttype))
        f.write(struct.pack("<%di" % len(ne), *ne))
        f.write(nb)
        f.write(data)

    def zeros(ttype, ne):
        n = 1
        for d in ne:
            n *= d
        return bytes(n * (4 if ttype == 0 else 2))

    F32, F16 = 0, 1
    vocab = {0: " ", 1: " -", 2: " '", 3: ".", 4: ",", 5: "?", 6: "!"}  # " -" and " '" must exist
    for tok, i in ids.items():
        vocab[i] = tok
    with open(path, "wb") as f:
        f.write(struct.pack("<I", 0x67676d6c))
        f.write(struct.pack("<11i", NV, ACTX, S, H, L, TCTX, S, H, L, NMEL, 1))
        f.write(struct.pack("<ii", NMEL, 201))
        f.write(bytes(NMEL * 201 * 4))
        f.write(struct.pack("<i", EOT))
        for i in range(EOT):
            w = vocab.get(i, " filler%d" % i).encode()
            f.write(struct.pack("<I", len(w)))
            f.write(w)
        tensor(f, "encoder.positional_embedding", F32, [S, ACTX], zeros(F32, [S, ACTX]))
        tensor(f, "encoder.conv1.weight", F16, [3, NMEL, S], zeros(F16, [3, NMEL, S]))
        tensor(f, "encoder.conv1.bias", F32, [1, S], zeros(F32, [1, S]))
        tensor(f, "encoder.conv2.weight", F16, [3, S, S], zeros(F16, [3, S, S]))
        tensor(f, "encoder.conv2.bias", F32, [1, S], zeros(F32, [1, S]))
        tensor(f, "encoder.ln_post.weight", F32, [S], zeros(F32, [S]))
        tensor(f, "encoder.ln_post.bias", F32, [S], zeros(F32, [S]))

        def block(prefix, cross=False):
            for n in ["mlp_ln", "attn_ln"] + (["cross_attn_ln"] if cross else []):
                tensor(f, f"{prefix}.{n}.weight", F32, [S], zeros(F32, [S]))
                tensor(f, f"{prefix}.{n}.bias", F32, [S], zeros(F32, [S]))
            tensor(f, f"{prefix}.mlp.0.weight", F16, [S, 4 * S], zeros(F16, [S, 4 * S]))
            tensor(f, f"{prefix}.mlp.0.bias", F32, [4 * S], zeros(F32, [4 * S]))
            tensor(f, f"{prefix}.mlp.2.weight", F16, [4 * S, S], zeros(F16, [4 * S, S]))
            tensor(f, f"{prefix}.mlp.2.bias", F32, [S], zeros(F32, [S]))
            for a in ["attn"] + (["cross_attn"] if cross else []):
                for p in ["query", "key", "value", "out"]:
                    tensor(f, f"{prefix}.{a}.{p}.weight", F16, [S, S], zeros(F16, [S, S]))
                    if p != "key":
                        tensor(f, f"{prefix}.{a}.{p}.bias", F32, [S], zeros(F32, [S]))

        block("encoder.blocks.0")
        pe = []
        for p in range(TCTX):
            t = script[p] if p < len(script) else EOT
            row = [0.0] * S
            row[dim[t]] = A
            pe += row
        tensor(f, "decoder.positional_embedding", F32, [S, TCTX], struct.pack("<%df" % len(pe), *pe))
        te = bytearray(NV * S * 2)
        for t, d in dim.items():
            struct.pack_into("<e", te, (t * S + d) * 2, SC)
        tensor(f, "decoder.token_embedding.weight", F16, [S, NV], bytes(te))
        tensor(f, "decoder.ln.weight", F32, [S], struct.pack("<%df" % S, *([1.0] * S)))
        tensor(f, "decoder.ln.bias", F32, [S], zeros(F32, [S]))
        block("decoder.blocks.0", cross=True)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in TURNS:
        sys.exit("usage: manual-interview.py fr|en OUT_DIR")
    lang, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="palomet-interview.") as tmp:
        wav, segments = build_audio(lang, tmp)
        if segments[-1][1] > 29.0:
            sys.exit("the interview must stay within one 30-second window")
        write_model(os.path.join(out, "scripted-%s.bin" % lang), lang, segments)
        with open(os.path.join(out, "interview.json"), "w", encoding="utf-8") as f:
            json.dump({"language": lang,
                       "segments": [{"start": a, "end": b, "text": t} for a, b, t in segments]},
                      f, ensure_ascii=False, indent=1)
        # A 640x360 test picture at 25 fps, source timecode 10:00:00:00.
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                        "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-i", wav,
                        "-map", "0:v", "-map", "1:a", "-shortest", "-c:v", "libx264", "-preset", "veryfast",
                        "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k", "-ar", "48000",
                        "-timecode", "10:00:00:00", "-f", "mov", os.path.join(out, "interview.mov")], check=True)


if __name__ == "__main__":
    main()
