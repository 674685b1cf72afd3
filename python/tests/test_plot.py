import math
import subprocess
import xml.etree.ElementTree as ET

import numpy as np
import pytest

import compactfunction as cf

from conftest import EXAMPLE, EXAMPLE_RECT, EXAMPLE_TOL

PNG = b"\x89PNG\r\n\x1a\n"
SVG = "{http://www.w3.org/2000/svg}"


def png_size(data):
    """Width and height from the PNG's header chunk."""
    assert data[:8] == PNG
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


@pytest.mark.parametrize(
    "options, size",
    [
        (dict(size="3.5x2in", dpi=100), (350, 200)),
        (dict(size="640x480"), (640, 480)),
        (dict(size="10x5cm", dpi=254), (1000, 500)),
    ],
)
def test_plot_without_a_path_gives_png_bytes_of_the_size_asked(example, options, size):
    assert png_size(example.plot("value", **options)) == size


def test_the_default_picture_is_a_journal_column_wide_and_is_what_a_notebook_shows(example):
    picture = example._repr_png_()
    width, height = png_size(picture)
    assert width == round(3.5 * 200)
    assert 0 < height < round(2.8 * 200)
    assert picture == example.plot()
    # Without its title the page is lower: a map's page is no higher than the map needs.
    assert png_size(example.plot(title=""))[1] < height


@pytest.mark.parametrize("kind, options", [("value", {}), ("nodes", {}), ("error", dict(f=EXAMPLE)), ("surface", dict(nodes=True))])
@pytest.mark.parametrize("extension", ["png", "svg", "pdf"])
def test_every_kind_writes_the_format_its_path_asks_for(example, tmp_path, kind, options, extension):
    path = tmp_path / f"p.{extension}"
    assert example.plot(kind, path, **options) is None
    data = path.read_bytes()
    if extension == "png":
        assert data[:8] == PNG
    elif extension == "pdf":
        assert data.startswith(b"%PDF-")
    else:
        texts = [t.text for t in ET.fromstring(data).iter(SVG + "text")]
        # A function keeps no tolerance: titles give its quantum, the error map its worst error.
        assert any(t and ("quantum" in t or "worst" in t) for t in texts), texts


def test_python_and_the_tool_draw_the_same_picture(example, compactfn, tmp_path):
    stored = tmp_path / "g.cfb"
    example.save(stored)
    for kind in ["value", "nodes", "surface"]:
        drawn = tmp_path / f"{kind}.png"
        subprocess.run(
            [compactfn, "plot", "--kind", kind, "--in", str(stored), "--title", "T", "--size", "500x400", "-o", str(drawn)],
            check=True,
        )
        assert cf.load(stored).plot(kind, title="T", size="500x400") == drawn.read_bytes(), kind


@pytest.mark.parametrize("expression", ["1", "1+1e-16*x", "0*x"])
def test_constant_functions_draw_one_labelled_tick_quickly(tmp_path, expression):
    g = cf.approximate(expression, EXAMPLE_RECT, EXAMPLE_TOL)
    path = tmp_path / "c.svg"
    g.plot("value", path, title="c")
    texts = [(t.text, float(t.get("x"))) for t in ET.fromstring(path.read_bytes()).iter(SVG + "text")]
    # The bar's labels stand right of the map's last x tick, 1.0: one number among them.
    map_right = max(x for text, x in texts if text == "1.0")
    bar = [text for text, x in texts if x > map_right + 10 and any(c.isdigit() for c in text)]
    assert len(bar) == 1, texts


@pytest.mark.parametrize(
    "options, message",
    [
        (dict(kind="contour"), "kind must be"),
        (dict(kind="error"), "needs f"),
        (dict(kind="error", f="sqrt("), "does not parse"),
        (dict(kind="error", f="sqrt(x - 0.5)"), "NaN"),
        (dict(f="x"), "f goes with"),
        (dict(nodes=True), "nodes goes with"),
        (dict(size="0.5x1in"), "the size must be"),
        (dict(size="3x2 furlongs"), "the size must be"),
        (dict(dpi=5), "the dpi must be"),
        (dict(font_size=0), "the font size must be"),
        (dict(aspect="square"), "the aspect must be"),
        (dict(grid=1), "grid"),
        (dict(grid=100000), "grid"),
        (dict(what="dxxx"), "what"),
        (dict(kind="surface", view=(math.nan, 30)), "view"),
    ],
)
def test_bad_options_raise_value_error_naming_them(example, options, message):
    with pytest.raises(ValueError, match=message):
        example.plot(**options)


def test_bad_paths_and_keywords_raise_as_python_does(example, tmp_path):
    with pytest.raises(OSError):
        example.plot("value", tmp_path / "none" / "p.png")
    with pytest.raises(ValueError, match="unknown picture format"):
        example.plot("value", tmp_path / "p.gif")
    with pytest.raises(TypeError):
        example.plot("value", colour="red")
    assert not list(tmp_path.iterdir())


def uneven_data(missing=()):
    """sin(3x) cos(2y) plus a bump at one sample, on uneven axes inside the example's rectangle."""
    import numpy as np

    x = np.array([-1.0, -0.4, -0.35, 0.1, 0.6, 1.0])
    y = np.array([0.0, 0.2, 0.5, 0.9, 1.0])
    z = np.sin(3 * x)[None, :] * np.cos(2 * y)[:, None]
    z[1, 3] += 3e-3
    for j, i in missing:
        z[j, i] = np.nan
    return x, y, z


def test_the_data_error_map_names_its_worst_sample_and_matches_the_tool(example, compactfn, tmp_path):
    x, y, z = uneven_data(missing=[(2, 2)])
    errors = [
        (abs(example(float(xi), float(yj)) - float(z[j, i])), float(xi), float(yj))
        for j, yj in enumerate(y)
        for i, xi in enumerate(x)
        if not math.isnan(z[j, i])
    ]
    worst = max(errors, key=lambda e: e[0])  # the first on ties, as the map takes it
    path = tmp_path / "d.svg"
    example.plot("error", path, data=(x, y, z))
    title = " ".join(t.text or "" for t in ET.fromstring(path.read_bytes()).iter(SVG + "text"))
    assert f"worst |g - data| = {worst[0]:.6g} at ({worst[1]:.6g}, {worst[2]:.6g}) of {len(errors)} samples, 1 missing" in title

    stored, table, drawn = tmp_path / "g.cfb", tmp_path / "d.csv", tmp_path / "tool.png"
    example.save(stored)
    rows = ["," + ",".join(repr(float(v)) for v in x)]
    rows += [repr(float(yj)) + "," + ",".join(repr(float(v)) for v in z[j]) for j, yj in enumerate(y)]
    table.write_text("\n".join(rows) + "\n")
    subprocess.run(
        [compactfn, "plot", "--kind", "error", "--in", str(stored), "--data", str(table), "--title", "T", "-o", str(drawn)],
        check=True,
    )
    assert cf.load(stored).plot("error", data=(x, y, z), title="T") == drawn.read_bytes()


@pytest.mark.parametrize(
    "data, options, message",
    [
        (lambda x, y, z: (x, y), {}, r"data must be \(x, y, z\)"),
        (lambda x, y, z: (x, y, z.T), {}, "z.shape"),
        (lambda x, y, z: (x, y, z[0]), {}, "z must be a 2-D array"),
        (lambda x, y, z: (x[::-1], y, z), {}, "axis must increase"),
        (lambda x, y, z: (x * 2, y, z), {}, "beyond the function's rectangle"),
        (lambda x, y, z: (x, y, z * math.nan), {}, "every sample"),
        (lambda x, y, z: (x, y, z), dict(f="x"), "f and data"),
        (lambda x, y, z: (x, y, z), dict(what="dx"), "values only"),
        (lambda x, y, z: (x, y, z), dict(kind="value"), "data goes with"),
    ],
)
def test_bad_data_raise_value_error_naming_it(example, data, options, message):
    with pytest.raises(ValueError, match=message):
        example.plot(**{"kind": "error", **options}, data=data(*uneven_data()))


def test_data_too_large_to_convert_raise_memory_error(example):
    # A view of 2^57 samples that NumPy must copy to float64: the allocation fails at once.
    z = np.broadcast_to(np.float32(0.0), (2**28, 2**29))
    with pytest.raises(MemoryError):
        example.plot("error", data=(np.linspace(-1, 1, 3), np.linspace(0, 1, 3), z))
