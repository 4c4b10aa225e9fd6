"""The recordings: which Debian packages hold them, who speaks in them, and which are kept out of training."""

import collections
import concurrent.futures
import dataclasses
import pathlib
import re
import subprocess

import numpy as np

RATE = 48000
SPEECH, MUSIC, NOISE, EFFECTS = CLASSES = ("speech", "music", "noise", "effects")


@dataclasses.dataclass(frozen=True)
class Source:
    """The files of a package whose paths match `pattern`. Its group, if it has one, tells voices apart."""

    kind: str
    package: str
    pattern: str
    bandwidth: float = RATE / 2


def prompts(language):
    return Source(SPEECH, f"asterisk-core-sounds-{language}-g722", r"\.g722$", 7000)


SOURCES = (
    *map(prompts, ("en", "es", "fr", "it", "ru")),
    Source(SPEECH, "fillets-ng-data-cs", r"/cs/(?:\w+-([mv])-|\w+-\w+-)[^/]*\.ogg$", 10000),
    Source(SPEECH, "tuxpaint-stamps-default", r"_desc(?:_(be|bg|ca|da|el|es|fr|lt|nl|ro|ru))?\.ogg$"),
    Source(MUSIC, "wesnoth-1.16-music", r"\.ogg$"),
    Source(MUSIC, "singularity-music", r"\.ogg$"),
    Source(MUSIC, "hyperrogue-music", r"/music/.*\.ogg$"),
    Source(MUSIC, "asc-music", r"\.mp3$"),
    Source(MUSIC, "colobot-common-sounds", r"/music/.*\.ogg$"),
    # Letters, digits, faces, signs and spinning tops are spoken; instruments and the bugle call are music.
    Source(EFFECTS, "tuxpaint-stamps-default", r"/stamps/(?!symbols|town|military|hobbies/music|seasonal/hanukkah)(?!.*_desc).*\.ogg$"),
    Source(EFFECTS, "colobot-common-sounds", r"/sounds/.*\.wav$"),
)  # fmt: skip

# Files that are not what their package is listed for, and three whose headers ffmpeg refuses.
STRAYS = re.compile(r"silence|beep|2tone|tt-monkeys\.|confbridge-(join|leave)\.|savino-(caribbean|ivory|ocean)")

# Voices and music packages that no model ever trains on. Of the effects, every fifth file is kept out.
HELD_OUT = {
    "asterisk-core-sounds-fr-g722",
    "asterisk-core-sounds-it-g722",
    "tuxpaint-stamps-default/el",
    "tuxpaint-stamps-default/ro",
    "asc-music",
    "singularity-music",
}


@dataclasses.dataclass(frozen=True)
class Recording:
    path: pathlib.Path  # 16-bit samples at RATE
    channels: int
    bandwidth: float

    def samples(self):
        """Frames x channels, mapped and not read."""
        return np.memmap(self.path, dtype="<i2", mode="r").reshape(-1, self.channels)


def unpack(package, cache):
    folder = cache / "packages" / package
    if not folder.exists():
        downloads = cache / "downloads"
        downloads.mkdir(parents=True, exist_ok=True)
        folder.parent.mkdir(exist_ok=True)
        subprocess.run(["apt-get", "download", package], cwd=downloads, check=True)
        partial = folder.with_name(package + ".partial")
        subprocess.run(["dpkg", "-x", max(downloads.glob(f"{package}_*.deb")), partial], check=True)
        partial.rename(folder)
    return folder


def decode(batch):
    """Decodes (file, recording) pairs in one run of ffmpeg, whose start costs more than a short file."""
    command = ["ffmpeg", "-nostdin", "-loglevel", "fatal", "-y"]
    for file, _ in batch:
        command += ["-i", file]
    for index, (_, recording) in enumerate(batch):
        command += ["-map", f"{index}:a:0", "-ac", str(recording.channels), "-ar", str(RATE), "-f", "s16le"]
        command.append(recording.path.with_suffix(".partial"))
    subprocess.run(command, check=True)
    for _, recording in batch:
        recording.path.with_suffix(".partial").rename(recording.path)


def listing(source, cache):
    """Yields the group, the file and the recording-to-be of everything that a source names."""
    folder = unpack(source.package, cache)
    decoded = cache / "decoded" / source.package
    decoded.mkdir(parents=True, exist_ok=True)
    for file in sorted(folder.rglob("*")):
        name = file.relative_to(folder).as_posix()
        match = re.search(source.pattern, name)
        if match and not STRAYS.search(name) and not file.is_symlink() and file.stat().st_size > 0:
            path = decoded / (name.replace("/", "-") + ".pcm")
            group = "/".join((source.package, *filter(None, match.groups())))
            yield group, file, Recording(path, 2 if source.kind == MUSIC else 1, source.bandwidth)


def load(cache, jobs):
    """Fetches and decodes what the cache lacks. Gives the training and the held-out {class: {group: recordings}}."""
    training, held_out = ({kind: collections.defaultdict(list) for kind in CLASSES} for _ in range(2))
    batches = []
    for source in SOURCES:
        missing = []
        for index, (group, file, recording) in enumerate(listing(source, cache)):
            is_held_out = index % 5 == 0 if source.kind == EFFECTS else group in HELD_OUT
            (held_out if is_held_out else training)[source.kind][group].append(recording)
            if not recording.path.exists():
                missing.append((file, recording))
        size = 2 if source.kind == MUSIC else 50
        batches += [missing[start : start + size] for start in range(0, len(missing), size)]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(decode, batches))
    return training, held_out
