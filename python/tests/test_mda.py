"""Mda files from Python: byte for byte the files of Mda::write, element for
element the arrays of Mda::read, and every failure an exception, with nothing
printed."""

import errno
import os
import pathlib
import struct
import subprocess
import sys

import numpy as np
import pytest

import modesplit
from conftest import MDA_DATA, from_raw, raw, same_bits

CODES = {"complex": -1, "byte": -2, "float32": -3, "int16": -4, "int32": -5, "uint16": -6}


def test_mda_types_are_the_six_encodings_in_code_order():
    assert modesplit.MDA_TYPES == tuple(CODES)

# Values at every edge of the six encodings: rounding to float32, its
# overflow and underflow, truncation toward zero, the low 8 and 16 bits,
# int32's range, NaN and the infinities, signed zeros.
EDGES = np.array([
    0.0, -0.0, 0.1, 1.5, -1.5, 2.5, -2.9, 127.0, 128.0, 255.0, 256.0, 257.9, -1.0, -129.0,
    32767.9, 32768.0, 65535.0, 65536.0, 65537.0, -32769.0, 2.0**31 - 1, 2.0**31, -2.0**31,
    -2.0**31 - 1, 16777217.0, 3.4e38, 1e39, -1e39, 1e-46, 1.4e-45, np.nan, np.inf, -np.inf,
])


def library_file(lib, path, dtype, array):
    a = np.asarray(array, dtype=np.float64)
    sizes = list(a.shape) or [1]
    assert lib.library_write(str(path), CODES[dtype], sizes, raw(a.ravel(order="F"))) == 1
    return pathlib.Path(path).read_bytes()


def library_array(lib, path):
    ok, code, sizes, data = lib.library_read(str(path))
    return ok, code, tuple(sizes), from_raw(data).reshape(sizes, order="F")


@pytest.mark.parametrize("dtype", list(CODES))
def test_each_encoding_is_the_library_one(lib, tmp_path, dtype):
    ours, theirs = tmp_path / "ours.mda", tmp_path / "theirs.mda"
    for array in [EDGES, EDGES.reshape(3, 11), EDGES.reshape(3, 1, 11)]:
        modesplit.write_mda(ours, array, dtype=dtype)
        assert ours.read_bytes() == library_file(lib, theirs, dtype, array)
        ok, code, sizes, want = library_array(lib, theirs)
        got = modesplit.read_mda(ours)
        assert ok == 1 and code == CODES[dtype]
        assert got.dtype == np.float64 and got.flags.f_contiguous and got.shape == sizes
        assert same_bits(got, want)
        assert modesplit.mda_info(ours) == (dtype, sizes)


# What the file gives back, worked out by hand: (dtype, written, read back).
DECODED = [
    ("float32", [0.1, -0.0, 1e39, 1e-46, 16777217.0], [np.float32(0.1), -0.0, np.inf, 0.0, 16777216.0]),
    ("complex", [0.1, -2.5, np.nan], [np.float32(0.1), -2.5, np.nan]),
    ("int32", [2.9, -2.9, 2.0**31, np.nan, -np.inf], [2, -2, -2**31, -2**31, -2**31]),
    ("int16", [32767.9, 32768.0, 65537.0, -32769.0, np.nan], [32767, -32768, 1, 32767, 0]),
    ("uint16", [65535.0, 65536.0, -1.0, 70000.5], [65535, 0, 65535, 4464]),
    ("byte", [255.0, 256.0, -1.0, 300.7, 0.9], [255, 0, 255, 44, 0]),
]


@pytest.mark.parametrize("dtype, written, decoded", DECODED, ids=[d[0] for d in DECODED])
def test_decoded_values(tmp_path, dtype, written, decoded):
    path = tmp_path / "a.mda"
    modesplit.write_mda(path, written, dtype=dtype)
    got = modesplit.read_mda(path)
    assert got.shape == (len(written), 1)
    assert same_bits(got.ravel(), np.array(decoded, dtype=np.float64))


def test_header_bytes(tmp_path):
    path = tmp_path / "a.mda"
    modesplit.write_mda(path, np.arange(6, dtype=np.int16).reshape(2, 3), dtype="int16")
    assert path.read_bytes() == struct.pack("<5i", -4, 2, 2, 2, 3) + struct.pack("<6h", 0, 3, 1, 4, 2, 5)


def test_shapes_layouts_and_element_types(lib, tmp_path):
    rng = np.random.default_rng(7)
    c = rng.normal(0, 100, (4, 5, 6))
    shapes = {
        "1-D": (rng.normal(size=7), (7, 1)),
        "C order": (c, (4, 5, 6)),
        "Fortran order": (np.asfortranarray(c), (4, 5, 6)),
        "transposed": (c.T, (6, 5, 4)),
        "strided": (c[::2, 1:, ::-1], (2, 4, 6)),
        "trailing ones": (c.reshape(4, 30, 1, 1), (4, 30)),
        "leading ones": (rng.normal(size=(1, 1, 1, 5)), (1, 1, 1, 5)),
        "a column": (c.reshape(120, 1, 1), (120, 1)),
        "scalar": (np.float64(2.5), (1, 1)),
        "int64": ((c * 10).astype(np.int64), (4, 5, 6)),
        "uint8": (np.abs(c).astype(np.uint8), (4, 5, 6)),
        "bool": (c > 0, (4, 5, 6)),
        "float32": (c.astype(np.float32), (4, 5, 6)),
        "big-endian": (c.astype(">f8"), (4, 5, 6)),
        "nested lists": (c.tolist(), (4, 5, 6)),
    }
    ours, theirs = tmp_path / "ours.mda", tmp_path / "theirs.mda"
    for name, (array, shape) in shapes.items():
        values = np.asarray(array).astype(np.float64)
        for dtype in ["float32", "int32"]:
            modesplit.write_mda(ours, array, dtype)
            assert ours.read_bytes() == library_file(lib, theirs, dtype, values), (name, dtype)
            got = modesplit.read_mda(ours)
            assert got.shape == shape, name
            assert same_bits(got, library_array(lib, theirs)[3]), (name, dtype)
        # Nothing lost: the elements in Fortran order, float32 aside.
        modesplit.write_mda(ours, array, "float32")
        want = values.astype(np.float32).astype(np.float64).ravel(order="F")
        assert same_bits(modesplit.read_mda(ours).ravel(order="F"), want), name


def test_arrays_larger_than_one_block(lib, tmp_path):
    # Three blocks and a bit, strided so that every block is converted.
    big = np.random.default_rng(8).normal(0, 1e4, (2 * ((3 << 19) + 5), 2))[::2, ::-1]
    ours, theirs = tmp_path / "ours.mda", tmp_path / "theirs.mda"
    modesplit.write_mda(ours, big, "int16")
    assert ours.read_bytes() == library_file(lib, theirs, "int16", big)
    modesplit.write_mda(ours, np.asfortranarray(big), "float32")
    assert same_bits(modesplit.read_mda(ours), big.astype(np.float32))


def test_files_of_the_library_test_data(lib):
    for path in sorted(MDA_DATA.glob("*.mda")):
        ok, code, sizes, want = library_array(lib, path)
        if not ok:
            continue
        # The header's own sizes, where Mda counts at least two.
        dtype, shape = modesplit.mda_info(path)
        got = modesplit.read_mda(path)
        assert dtype == modesplit.MDA_TYPES[-code - 1] and got.shape == shape, path.name
        assert shape + (1,) * (len(sizes) - len(shape)) == sizes, path.name
        assert same_bits(got.reshape(sizes, order="F"), want), path.name
    assert modesplit.mda_info(MDA_DATA / "complex_untyped.mda")[0] == "complex"


def test_path_forms(tmp_path):
    path = tmp_path / "a.mda"
    for form in [str(path), os.fsencode(path), path]:
        modesplit.write_mda(form, [[1.0, 2.0]], "int32")
        assert modesplit.read_mda(form).tolist() == [[1.0, 2.0]]
        assert modesplit.mda_info(form) == ("int32", (1, 2))


def header(*ints):
    return struct.pack(f"<{len(ints)}i", *ints)


def test_dimensions_past_numpy_limit(tmp_path):
    ones = tmp_path / "ones.mda"
    ones.write_bytes(header(-5, 4, 40, 2, 3, *[1] * 38) + struct.pack("<6i", *range(6)))
    got = modesplit.read_mda(ones)
    assert got.shape == (2, 3) + (1,) * 30
    assert got.ravel(order="F").tolist() == [0, 1, 2, 3, 4, 5]
    assert modesplit.mda_info(ones) == ("int32", (2, 3) + (1,) * 38)
    deep = tmp_path / "deep.mda"
    deep.write_bytes(header(-5, 4, 40, *[1] * 35, 2, *[1] * 4) + struct.pack("<2i", 7, 8))
    with pytest.raises(ValueError, match=r"has 40 dimensions .*at most 32, and only sizes of 1"):
        modesplit.read_mda(deep)


def failing_files(tmp_path):
    too_large = tmp_path / "too_large.mda"
    too_large.write_bytes(header(-3, 4, 2, 16384, 8193))
    short_header = tmp_path / "short_header.mda"
    short_header.write_bytes(header(-3, 4, 3, 5))
    return [
        ("missing", tmp_path / "missing.mda", FileNotFoundError, "No such file or directory"),
        ("in a missing folder", tmp_path / "no" / "a.mda", FileNotFoundError, "No such file"),
        ("a folder", tmp_path, IsADirectoryError, "Is a directory"),
        ("empty", MDA_DATA / "empty.mda", ValueError, "has a dimension count outside 1 to 50"),
        ("51 dimensions", MDA_DATA / "dims_51.mda", ValueError, "has a dimension count outside 1 to 50"),
        ("unknown type", MDA_DATA / "unknown_type.mda", ValueError, "has an unknown data type code (-7)"),
        ("truncated", MDA_DATA / "int16_2x3_cut28.mda", OSError, "ends before its last element (sizes 2x3)"),
        ("header cut short", short_header, OSError, "ends before its last element"),
        ("too large", too_large, OSError, "has more elements than an array can hold (2^27) (sizes 16384x8193)"),
    ]


def test_failed_reads_raise_and_print_nothing(tmp_path, capfd):
    for name, path, error, message in failing_files(tmp_path):
        with pytest.raises(error) as info:
            modesplit.read_mda(path)
        assert message in str(info.value), name
        assert str(path) in str(info.value), name
        assert not isinstance(info.value, ValueError) or error is ValueError, name
        if error is not OSError or name in ("missing", "a folder", "in a missing folder"):
            # The header alone decides these, for mda_info too.
            with pytest.raises(error):
                modesplit.mda_info(path)
    assert modesplit.mda_info(tmp_path / "too_large.mda") == ("float32", (16384, 8193))
    assert capfd.readouterr() == ("", "")


def test_failed_writes_raise_and_print_nothing(tmp_path, capfd):
    with pytest.raises(OSError) as info:
        modesplit.write_mda("/dev/full", np.zeros((1000, 100)))
    assert info.value.errno == errno.ENOSPC
    assert "'/dev/full' could not be written completely (No space left on device)" in str(info.value)
    # Small enough to wait in the stream's buffer until the close.
    with pytest.raises(OSError) as info:
        modesplit.write_mda("/dev/full", [1.0], "byte")
    assert info.value.errno == errno.ENOSPC
    with pytest.raises(FileNotFoundError, match="missing"):
        modesplit.write_mda(tmp_path / "missing" / "a.mda", [1.0])
    with pytest.raises(IsADirectoryError):
        modesplit.write_mda(tmp_path, [1.0])
    assert capfd.readouterr() == ("", "")


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads and writes any file")
def test_permissions(tmp_path):
    path = tmp_path / "locked.mda"
    modesplit.write_mda(path, [1.0])
    path.chmod(0)
    with pytest.raises(PermissionError):
        modesplit.read_mda(path)
    with pytest.raises(PermissionError):
        modesplit.write_mda(path, [1.0])


def test_nul_bytes_are_refused_as_open_refuses_them(tmp_path):
    # What comes before the NUL byte names a good file or a good type: it
    # must be neither read nor written.
    good = tmp_path / "a.mda"
    modesplit.write_mda(good, [1.0, 2.0])
    before = good.read_bytes()
    cut = str(good) + "\0x"
    cases = [
        ("read_mda", lambda: modesplit.read_mda(cut), "embedded null byte"),
        ("mda_info", lambda: modesplit.mda_info(os.fsencode(cut)), "embedded null byte"),
        ("write_mda", lambda: modesplit.write_mda(cut, [3.0]), "embedded null byte"),
        ("write_mda .txt", lambda: modesplit.write_mda(tmp_path / "b.mda\0.txt", [3.0]), "embedded null byte"),
        ("dtype", lambda: modesplit.write_mda(tmp_path / "c.mda", [3.0], dtype="int16\0junk"),
         "dtype must be one of complex, byte, float32, int16, int32, uint16; not 'int16\\x00junk'"),
    ]
    for name, call, message in cases:
        with pytest.raises(ValueError) as info:
            call()
        assert message in str(info.value), name
    assert good.read_bytes() == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.mda"]


def test_what_is_not_a_regular_file_is_refused_without_waiting(tmp_path):
    # The FIFO holds a whole file from a writer that keeps it open, so that a
    # reader which took it for a file would read that file rather than block.
    good = tmp_path / "a.mda"
    modesplit.write_mda(good, [1.0, 2.0])
    fifo = tmp_path / "fifo.mda"
    os.mkfifo(fifo)
    writer = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
    try:
        os.write(writer, good.read_bytes())
        cases = [
            (fifo, OSError, "is not a regular file (a FIFO)"),
            (tmp_path, IsADirectoryError, "Is a directory"),
            ("/dev/zero", OSError, "is not a regular file (a character device)"),
        ]
        for path, error, message in cases:
            for f in (modesplit.read_mda, modesplit.mda_info):
                with pytest.raises(error) as info:
                    f(path)
                assert message in str(info.value) and str(path) in str(info.value), (path, f)
                assert not isinstance(info.value, ValueError)
    finally:
        os.close(writer)
    # With no writer at all: a read that opened it would wait for one.
    lonely = tmp_path / "lonely.mda"
    os.mkfifo(lonely)
    # A write that opened it would wait for a reader.
    script = (
        "import sys, modesplit\n"
        "for f in (modesplit.read_mda, lambda p: modesplit.write_mda(p, [1.0])):\n"
        "    try:\n"
        "        f(sys.argv[1])\n"
        "    except OSError as e:\n"
        "        print(e)\n"
    )
    run = subprocess.run([sys.executable, "-c", script, str(lonely)], capture_output=True,
                         text=True, timeout=120, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    lines = run.stdout.splitlines()
    assert len(lines) == 2, run
    assert "is not a regular file (a FIFO)" in lines[0], run
    assert lines[1] == f"write_mda: {str(lonely)!r} is not a regular file (a FIFO with no reader)", run
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.mda", "fifo.mda", "lonely.mda"]


def test_an_interrupted_write_leaves_the_old_file_and_nothing_beside_it(tmp_path, monkeypatch):
    # Ctrl-C arrives between two blocks. The exception, and with it the frame
    # that holds the writer, is still alive when the folder is looked at: the
    # new file must be gone already, not when the traceback goes.
    path = tmp_path / "a.mda"
    modesplit.write_mda(path, [1.0, 2.0])
    before = path.read_bytes()
    real = modesplit._core.MdaWriter

    class Interrupted:
        def __init__(self, *args):
            self._writer = real(*args)
            self._blocks = 0

        def __getattr__(self, name):
            return getattr(self._writer, name)

        def write(self, block):
            self._blocks += 1
            if self._blocks == 2:
                raise KeyboardInterrupt
            self._writer.write(block)

    monkeypatch.setattr(modesplit._core, "MdaWriter", Interrupted)
    with pytest.raises(KeyboardInterrupt) as info:
        modesplit.write_mda(path, np.zeros(3 * modesplit._WRITE_BLOCK))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.mda"]
    assert path.read_bytes() == before
    del info


def test_a_short_file_is_refused_from_its_size(tmp_path):
    # 20 bytes whose header asks for 2^27 elements: 1 GiB of float64. Read in
    # a child whose address space is capped far below that, the file must be
    # refused for what it is, not for want of memory.
    huge = tmp_path / "huge.mda"
    huge.write_bytes(header(-3, 4, 2, 2**27, 1))
    script = (
        "import resource, sys, modesplit\n"
        "pages = int(open('/proc/self/statm').read().split()[0])\n"
        "cap = pages * resource.getpagesize() + (256 << 20)\n"
        "resource.setrlimit(resource.RLIMIT_AS, (cap, cap))\n"
        "try:\n"
        "    modesplit.read_mda(sys.argv[1])\n"
        "except BaseException as e:\n"
        "    print(type(e).__name__, e)\n"
    )
    run = subprocess.run([sys.executable, "-c", script, str(huge)], capture_output=True, text=True,
                         timeout=120, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert run.stdout.startswith("OSError ") and "ends before its last element (sizes 134217728x1)" in run.stdout, run
    with pytest.raises(OSError, match="ends before its last element"):
        modesplit.mda_info(huge)


def test_a_failed_write_leaves_the_old_file(tmp_path):
    # The file may not grow past 64 KiB in the child (a full file system, as
    # the writer sees it): the write fails part-way, and the old file must be
    # whole and alone in its folder.
    path = tmp_path / "a.mda"
    modesplit.write_mda(path, [1.0, 2.0, 3.0], "byte")
    before = path.read_bytes()
    script = (
        "import resource, signal, sys, numpy, modesplit\n"
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))\n"
        "try:\n"
        "    modesplit.write_mda(sys.argv[1], numpy.ones((1000, 100)))\n"
        "except OSError as e:\n"
        "    print(e.errno, e)\n"
    )
    run = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True,
                         timeout=120, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert run.stdout.startswith(f"{errno.EFBIG} ") and "could not be written completely" in run.stdout, run
    assert path.read_bytes() == before
    assert [p.name for p in tmp_path.iterdir()] == ["a.mda"]


def test_a_write_keeps_the_permission_bits_and_follows_links(tmp_path):
    target = tmp_path / "sub" / "a.mda"
    target.parent.mkdir()
    modesplit.write_mda(target, [1.0], "byte")
    target.chmod(0o640)
    link = tmp_path / "link.mda"
    link.symlink_to(os.path.join("sub", "a.mda"))
    modesplit.write_mda(link, [[1, 2], [3, 4]], "int16")
    assert link.is_symlink()
    assert modesplit.read_mda(target).tolist() == [[1, 2], [3, 4]]
    assert target.stat().st_mode & 0o7777 == 0o640
    assert sorted(p.name for p in target.parent.iterdir()) == ["a.mda"]


def test_the_core_reader_and_writer_out_of_order(tmp_path):
    path = tmp_path / "a.mda"
    modesplit.write_mda(path, [[1, 2], [3, 4]], "int16")
    reader = modesplit._core.MdaReader(os.fsencode(path))
    # Sizes whose product overflows 64 bits to the file's count of 4.
    for shape in ([2**62 + 1, 4], [2**32, 2**32, 4], [-1, -4], [0, 4]):
        with pytest.raises(ValueError, match="shape of another count"):
            reader.read(shape)
    status, array = reader.read([2, 2])
    assert status == "ok" and array.tolist() == [[1, 2], [3, 4]]
    assert reader.read([2, 2]) == ("outOfOrder", None)
    writer = modesplit._core.MdaWriter(os.fsencode(path), -4, [2, 2])
    writer.write(np.arange(4.0))
    assert writer.close() == "ok"
    writer.write(np.arange(4.0))
    assert writer.close() == "outOfOrder"
    assert writer.status == "ok"
    assert modesplit.read_mda(path).tolist() == [[0, 2], [1, 3]]
