import errno
import json
import multiprocessing
import pickle
import subprocess

import numpy as np
import pytest

import compactfunction as cf
from conftest import EXAMPLE_RECT

FORMATS = ["bits", "compact"]
OUTPUTS = ["value", "dx", "dy", "dxx", "dxy", "dyy", "dxxx", "dxxy", "dxyy", "dyyy"]


def assert_same_function(a, b):
    """The same stored form and the same bits of every output at points inside and around the rectangle."""
    assert a.to_bytes() == b.to_bytes() and a.outside == b.outside
    x, y = np.meshgrid(np.linspace(-1.25, 1.25, 21), np.linspace(-0.25, 1.25, 13))
    all_a, all_b = a.eval_all(x, y), b.eval_all(x, y)
    for what in OUTPUTS:
        np.testing.assert_array_equal(all_a[what], all_b[what])


@pytest.mark.parametrize("format", FORMATS)
def test_a_saved_function_loads_back_whatever_the_file_is_called(tmp_path, example, format):
    path = tmp_path / "function.stored"
    example.save(path, format)
    assert path.read_bytes() == example.to_bytes(format)
    loaded = cf.load(str(path))
    assert_same_function(loaded, cf.from_bytes(example.to_bytes(format)))
    assert (len(loaded), loaded.rect, loaded.quantum) == (25, EXAMPLE_RECT, example.quantum)


def test_bytes_of_either_format_read_back_to_the_same_bytes(example):
    stored = cf.from_bytes(example.to_bytes("bits"))
    compact = cf.from_bytes(stored.to_bytes("compact"))
    assert compact.to_bytes("bits") == stored.to_bytes("bits") == example.to_bytes()
    assert_same_function(compact, stored)


@pytest.mark.parametrize("policy", ["nan", "extrapolate"])
def test_pickling_keeps_the_function_and_its_outside_policy(example, policy):
    function = cf.from_bytes(example.to_bytes()).with_outside(policy)
    copy = pickle.loads(pickle.dumps(function))
    assert copy.outside == policy
    assert_same_function(copy, function)


def approximate_and_save(job):
    expression, path = job
    function = cf.approximate(expression, (0.0, 1.0, 0.0, 1.0), 1e-3)
    function.save(path)
    return function


def test_a_process_pool_approximates_and_saves_several_functions(tmp_path):
    expressions = ["x*y", "sin(x + y)", "exp(x*y)", "cos(3*x)*y*y"]
    jobs = [(e, str(tmp_path / f"f{i}.cfb")) for i, e in enumerate(expressions)]
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        returned = pool.map(approximate_and_save, jobs)
    for (expression, path), function in zip(jobs, returned):
        # The function comes back exact; the file holds its coefficients in whole quanta.
        assert_same_function(cf.from_bytes(function.to_bytes()), cf.load(path))
        assert function.to_bytes() == cf.approximate(expression, (0.0, 1.0, 0.0, 1.0), 1e-3).to_bytes()


# Damaged data, each made from the bytes of a function in both formats.
DAMAGE = {
    "empty": lambda bits, compact: b"",
    "another kind": lambda bits, compact: b"%PDF-1.4 not a function",
    "bits tag only": lambda bits, compact: bits[:4],
    "bits truncated": lambda bits, compact: bits[:-1],
    "bits with a byte more": lambda bits, compact: bits + b"\0",
    "bits tag changed": lambda bits, compact: b"CFBX" + bits[4:],
    "bits version changed": lambda bits, compact: bits[:7] + b"\x09" + bits[8:],
    "compact truncated": lambda bits, compact: compact[:-3],
    "compact header only": lambda bits, compact: compact[:10],
}


@pytest.mark.parametrize("case", DAMAGE)
def test_damaged_data_raises_format_error_with_the_readers_message(tmp_path, example, case):
    data = DAMAGE[case](example.to_bytes("bits"), example.to_bytes("compact"))
    with pytest.raises(cf.FormatError) as from_bytes:
        cf.from_bytes(data)
    assert isinstance(from_bytes.value, ValueError) and str(from_bytes.value)
    path = tmp_path / "damaged"
    path.write_bytes(data)
    with pytest.raises(cf.FormatError) as from_file:
        cf.load(path)
    assert str(from_bytes.value) in str(from_file.value)


def test_file_failures_raise_os_error_with_errno(tmp_path, example):
    missing = tmp_path / "missing.cfb"
    with pytest.raises(FileNotFoundError) as raised:
        cf.load(missing)
    assert raised.value.errno == errno.ENOENT and raised.value.filename == str(missing)
    with pytest.raises(OSError) as raised:
        example.save(tmp_path / "no such folder" / "f.cfb")
    assert raised.value.errno == errno.ENOENT
    with pytest.raises(IsADirectoryError) as raised:
        cf.load(tmp_path)
    assert raised.value.errno == errno.EISDIR
    with pytest.raises(IsADirectoryError) as raised:
        example.save(tmp_path)
    assert "not a regular file" in str(raised.value) and raised.value.filename == str(tmp_path)
    with pytest.raises(OSError) as raised:
        example.save("/dev/null")
    assert raised.value.errno is None and "not a regular file" in str(raised.value)


def test_unknown_formats_and_policies_raise_value_error(example, tmp_path):
    with pytest.raises(ValueError, match="bits or compact"):
        example.to_bytes("text")
    with pytest.raises(ValueError, match="bits or compact"):
        example.save(tmp_path / "f", "text")
    with pytest.raises(ValueError, match="nan or extrapolate"):
        example.with_outside("clamp")
    assert not (tmp_path / "f").exists()


@pytest.mark.parametrize("format", FORMATS)
def test_info_is_the_report_of_the_tool_without_its_file(tmp_path, compactfn, example, format):
    path = tmp_path / "f.stored"
    example.save(path, format)
    report = json.loads(subprocess.run([compactfn, "info", "--json", str(path)], capture_output=True,
                                       check=True, text=True).stdout)
    assert report.pop("schema") == 1
    assert (report.pop("file"), report.pop("format"), report.pop("file_bytes")) == (str(path), format,
                                                                                      path.stat().st_size)
    assert cf.load(path).info() == report


@pytest.mark.parametrize("policy", ["nan", "extrapolate"])
def test_values_are_the_bits_of_the_cpp_evaluators(tmp_path, compactfn, example, policy):
    path = tmp_path / "f.cfb"
    example.save(path)
    function = cf.load(path).with_outside(policy)
    rng = np.random.default_rng(5)
    x, y = rng.uniform(-1.5, 1.5, 500), rng.uniform(-0.5, 1.5, 500)
    x[:4], y[:4] = [-1.0, 1.0, 1.0, 0.0], [0.0, 1.0, 0.5, 0.5]  # corners and borders
    points = "".join(f"{a!r} {b!r}\n" for a, b in zip(x, y))
    tool = subprocess.run([compactfn, "eval", "--in", str(path), "--extrapolate", "--json"], input=points,
                          capture_output=True, check=True, text=True)
    expected = [json.loads(line) for line in tool.stdout.splitlines()]
    everything = function.eval_all(x, y)
    inside = (-1 <= x) & (x <= 1) & (0 <= y) & (y <= 1)
    for what in OUTPUTS:
        cpp = np.array([point[what] for point in expected])
        if policy == "nan":
            assert np.isnan(everything[what][~inside]).all()
            cpp = np.where(inside, cpp, np.nan)
        np.testing.assert_array_equal(everything[what], cpp)
