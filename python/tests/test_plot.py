import math
import subprocess
import xml.etree.ElementTree as ET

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
