// Written by resources/onboarding-sample-src/make_sample.py with the sample photo; do not edit.
// The walkthrough sample's landmark, marked point, camera, and the places of its scene
// (x, y: where each shows in the photo, in pixels).
export const SAMPLE_SCENE = {
  "photo": "riverstage.jpg",
  "landmark": {
    "name": "Riverstage",
    "lat": -31.962274,
    "lon": 115.873916
  },
  "mark": {
    "x": 0.44,
    "y": 0.785
  },
  "camera": {
    "model": "FC8482",
    "focal_length": 6.7,
    "width": 4000,
    "height": 3000,
    "lat": -31.9618207,
    "lon": 115.8741873,
    "altitude_relative": 68.4,
    "altitude_absolute": 74.61,
    "gimbal_yaw": -145.7,
    "gimbal_pitch": -33.6,
    "gimbal_roll": 0.0,
    "flight_yaw": -145.7,
    "flight_pitch": -1.6,
    "flight_roll": 0.8,
    "date_time_original": "2025:03:14 15:10:42"
  },
  "places": [
    {
      "name": "Riverstage",
      "address": "Foreshore Walk, Bankside",
      "categoryId": "landmarks",
      "types": [
        "tourist_attraction",
        "point_of_interest"
      ],
      "lat": -31.962274,
      "lon": 115.873916,
      "x": 1760.1,
      "y": 2355.1
    },
    {
      "name": "Riverside Primary School",
      "address": "12 Wattle Street, Bankside",
      "categoryId": "schools",
      "types": [
        "school",
        "primary_school"
      ],
      "lat": -31.9621777,
      "lon": 115.872904,
      "x": 3777.4,
      "y": 1523.1
    },
    {
      "name": "Wattle Street Grocer",
      "address": "3 Wattle Street, Bankside",
      "categoryId": "shopping",
      "types": [
        "supermarket"
      ],
      "lat": -31.9621322,
      "lon": 115.8731072,
      "x": 3648.8,
      "y": 1737.1
    },
    {
      "name": "Kingfisher Café",
      "address": "Foreshore Walk, Bankside",
      "categoryId": "lifestyle",
      "types": [
        "cafe",
        "restaurant"
      ],
      "lat": -31.9626485,
      "lon": 115.8739994,
      "x": 1050.5,
      "y": 1737.1
    },
    {
      "name": "Foreshore Playground",
      "address": "Foreshore Walk, Bankside",
      "categoryId": "parks",
      "types": [
        "playground",
        "park"
      ],
      "lat": -31.9625467,
      "lon": 115.874312,
      "x": 245.2,
      "y": 2252.3
    },
    {
      "name": "Bankside Ferry Wharf",
      "address": "Jetty Road, Bankside",
      "categoryId": "transport",
      "types": [
        "ferry_terminal"
      ],
      "lat": -31.9631227,
      "lon": 115.8741308,
      "x": 460.1,
      "y": 1281.8
    },
    {
      "name": "Eastbank Oval",
      "address": "Oval Terrace, Eastbank",
      "categoryId": "parks",
      "types": [
        "park",
        "sports_complex"
      ],
      "lat": -31.9647145,
      "lon": 115.8737482,
      "x": 526.2,
      "y": 467.0
    },
    {
      "name": "Esplanade Station",
      "address": "Esplanade, Eastbank",
      "categoryId": "transport",
      "types": [
        "train_station"
      ],
      "lat": -31.9665168,
      "lon": 115.8729607,
      "x": 771.4,
      "y": 152.5
    },
    {
      "name": "Bankside General Hospital",
      "address": "40 Esplanade, Eastbank",
      "categoryId": "hospitals",
      "types": [
        "hospital"
      ],
      "lat": -31.9650499,
      "lon": 115.8710375,
      "x": 2283.7,
      "y": 184.9
    },
    {
      "name": "Harbourview Shopping Centre",
      "address": "88 Esplanade, Eastbank",
      "categoryId": "shopping",
      "types": [
        "shopping_mall"
      ],
      "lat": -31.9650196,
      "lon": 115.8692274,
      "x": 3034.5,
      "y": 101.2
    }
  ]
} as const;
