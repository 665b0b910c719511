"""The onboarding sample folder of the build under test (its resource folder)."""
import os
import shutil

from features._photos import photo_set


def sample_folder(h):
    """(folder, photo, made): the build's sample folder and its photo. When the
    build carries no sample photo, a drone photo of the test set stands in
    (`made` is then the folder to remove at the end; see `remove_stand_in`)."""
    folder = os.path.join(h.root, "build-test", "share", "velmorant", "resources", "onboarding-sample")
    photos = sorted(n for n in os.listdir(folder) if n.lower().endswith(".jpg")) if os.path.isdir(folder) else []
    if photos:
        return folder, os.path.join(folder, photos[0]), None
    os.makedirs(folder, exist_ok=True)
    photo = os.path.join(folder, "sample.jpg")
    shutil.copy(os.path.join(photo_set()["shoot"], "img1.jpg"), photo)
    return folder, photo, folder


def remove_stand_in(made):
    if made:
        shutil.rmtree(made, ignore_errors=True)


def info_lat_lon(s):
    """[Latitude, Longitude] as the Info tab's table shows them."""
    return s.run("var rows = Array.prototype.slice.call(document.querySelectorAll('#onboarding-exif dt'));"
                 " function v(n) { var r = rows.find(function (e) { return e.textContent.trim() === n; });"
                 " return r ? r.nextElementSibling.textContent.trim() : null; } done([v('Latitude'), v('Longitude')]);")
