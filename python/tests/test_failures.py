"""Damaged stored data fails with the line the tool prints for it, through load and from_bytes."""
import subprocess

import pytest

import compactfunction as cf


def cut(data, size):
    return data[:size]


def flipped(data, at, mask):
    changed = bytearray(data)
    changed[at] ^= mask
    return bytes(changed)


def bits_running_out(bits, count=20):
    """The bit file cut to its first count bits, the padding after them cleared."""
    shorter = bytearray(bits[: 24 + 8 * 5 + (count + 7) // 8])
    shorter[16:24] = count.to_bytes(8, "big")
    shorter[-1] &= (0xFF00 >> (count % 8)) & 0xFF
    return bytes(shorter)


DAMAGES = {
    "empty": lambda bits, compact: b"",
    "text": lambda bits, compact: b"x y\n",
    "bit header only": lambda bits, compact: cut(bits, 24),
    "bit version 3": lambda bits, compact: flipped(bits, 7, 0x02),
    "bit flat rectangle": lambda bits, compact: flipped(bits, 24, 0x80),
    "bits running out": lambda bits, compact: bits_running_out(bits),
    "compact tag only": lambda bits, compact: cut(compact, 8),
    "compact plain mode": lambda bits, compact: flipped(compact, 9, 0x01),
    "compact cut short": lambda bits, compact: cut(compact, len(compact) - 3),
    "compact going on": lambda bits, compact: compact + b"\0",
    "compact needing a previous function": lambda bits, compact: flipped(compact, 10, 0x08),
}


@pytest.mark.parametrize("damage", DAMAGES)
def test_damaged_data_fails_with_the_tools_line(tmp_path, example, compactfn, damage):
    data = DAMAGES[damage](example.to_bytes("bits"), example.to_bytes("compact"))
    path = tmp_path / "damaged"
    path.write_bytes(data)
    tool = subprocess.run([compactfn, "info", str(path)], capture_output=True, text=True)
    assert tool.returncode == 1 and tool.stderr.startswith(f"compactfn: {path}: ")
    line = tool.stderr[len(f"compactfn: {path}: "):].rstrip("\n")
    with pytest.raises(cf.FormatError) as loaded:
        cf.load(str(path))
    assert str(loaded.value) == f"{path}: {line}"
    with pytest.raises(cf.FormatError) as read:
        cf.from_bytes(data)
    assert str(read.value) == line
